#pragma once

#include "gui/controls/SliderStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

class NameAndValueLabel;
class TW_Slider;

/** How a slider's NameAndValueLabel places a text for its slider's shape: the font, the area in
    the label's coordinates (for a turned text, the area before it is turned a quarter
    anticlockwise), and whether the text is fitted (squeezed, then wrapped onto lines) or drawn
    on one line with an ellipsis where it is cut. The label paints by it, and whoever checks that
    a name fits measures by it.

    Threads: message thread.
*/
struct LabelTextPlacement
{
    juce::Font font;
    juce::Rectangle<int> area;
    juce::Justification justification { juce::Justification::centred };
    int maxLines = 1;
    float minimumHorizontalScale = 0.0f;
    bool fitted = false, turned = false, drawn = true;

    /** The placement of a label of this slider (its own label) at their current sizes. */
    static LabelTextPlacement of (const NameAndValueLabel& label, const TW_Slider& slider);
};
