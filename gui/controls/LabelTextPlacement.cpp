/*
 * Chooses a text placement from the slider's width-to-height ratio: one line for knob shapes,
 * squeezed text from a ratio of 2 up, and for narrow sliders either turned text or one line at
 * most 12 high.
 */
#include "gui/controls/LabelTextPlacement.h"

#include "gui/controls/NameAndValueLabel.h"
#include "gui/controls/TW_Slider.h"

LabelTextPlacement LabelTextPlacement::of (const NameAndValueLabel& label, const TW_Slider& owner)
{
    const auto w = label.getWidth(), h = label.getHeight();
    const auto aspect = owner.getHeight() > 0 ? (float) owner.getWidth() / (float) owner.getHeight() : 1.0f;
    LabelTextPlacement t;
    t.font = label.getFont();

    // A knob (also one kept a knob at any aspect) writes its name on one line under it.
    if (owner.keepsKnobShape() || (aspect > 0.5f && aspect < 2.0f))
    {
        t.area = { 0, 0, w, h };
        t.justification = juce::Justification::centredBottom;
    }
    else if (aspect >= 2.0f)
    {
        t.drawn = w >= 20 && h > 9;
        t.area = { 3, 3, w - 6, h - 6 };
        t.fitted = true;
        t.maxLines = juce::jmax (1, h - 6);
        t.minimumHorizontalScale = label.getMinimumHorizontalScale();
    }
    else if (owner.getStyle() == SliderStyle::automatic)
    {
        // Width and height are swapped: a label 20 wide and 100 high gets an area 100 by 20 at y =
        // 80, which the quarter turn lays over the whole label.
        t.area = { 0, h - w, h, w };
        t.fitted = true;
        t.turned = true;
    }
    else
    {
        t.font = label.getFont().withHeight ((float) juce::jmin (12, h));
        t.area = { 0, 0, w, h };
    }

    return t;
}
