#pragma once

/** The four vector graphics of a knob, as SVG text. Each supplies shading only (the control
    recolours it); the pointer stands at 12 o'clock in the unturned artwork.

    - track (161 x 160): the open ring of the travel, the gap at the bottom between 7:30 and 4:30;
    - body (133 x 133): the disc with its rim and the pointer (the element "additive", blended by
      adding its light onto the disc);
    - bezel (133 x 133): the lit bezel ring and inner face, light from the top;
    - glow (133 x 133): the pointer and its two soft glows, every element blended additively.
*/
namespace KnobArt
{
    extern const char* const track;
    extern const char* const body;
    extern const char* const bezel;
    extern const char* const glow;

    /** The identifier of the elements drawn by adding their light. */
    constexpr const char* additiveId = "additive";
}
