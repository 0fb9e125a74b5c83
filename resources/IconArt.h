#pragma once

#include <cstdint>

/** The artwork of the interface's 105 icons: one SVG path per icon slot, drawn on a 24 x 24
    design grid, with the palette roles of its fill and stroke and its stroke thickness.

    Slots 67 and 86 have no fixed artwork: their shapes are random and made by the look-and-feel
    each time it builds its icons. The table is constant data; any thread may read it.
*/
namespace IconArt
{
    /** Where an icon's fill or stroke takes its colour: a palette entry or a fixed colour. */
    enum class Paint : std::uint8_t
    {
        none, p1, p2, p3, p4, p5, accent, text,
        white, lightBlue, grey, green, gold, red, blue, lightGrey, goldenrod, yellow, orange, black
    };

    struct Recipe
    {
        const char* svgPath;
        Paint fill;
        Paint stroke;
        float thickness;
    };

    constexpr int numIcons = 105;
    constexpr int randomStrokesSlot = 67;
    constexpr int randomWaveSlot = 86;

    /** The recipe of a slot (0-104). */
    const Recipe& getRecipe (int slot) noexcept;
}
