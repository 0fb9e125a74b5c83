#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/controls/SliderShapeProbe.h"
#include "gui/controls/TW_Slider.h"

#include <gtest/gtest.h>

namespace
{
    enum class Flag { none, labelBelow, forceKnob };

    struct LabelCase
    {
        int w, h;
        Flag flag;
        bool strip;     // else the label covers the whole slider
        bool bar;       // paints a bar (flat or turned) from edge to edge
    };

    const LabelCase labelCases[] {
        // A knob-shaped slot: the strip either way.
        { 60, 72, Flag::none, true, false },        { 60, 72, Flag::labelBelow, true, false },
        // Wide: a bar with its text inside, unless the knob is kept.
        { 150, 40, Flag::none, false, true },       { 150, 40, Flag::labelBelow, true, false },
        { 150, 40, Flag::forceKnob, true, false },
        // Tall: a turned bar, unless the knob is kept (the strip then sits under the knob).
        { 40, 120, Flag::none, false, true },       { 40, 120, Flag::labelBelow, true, false },
        // Not taller than 34 px: no strip unless the knob is kept.
        { 50, 34, Flag::none, false, false },       { 50, 34, Flag::labelBelow, true, false },
        { 50, 35, Flag::none, true, false },
        // The ratio must lie strictly between 0.5 and 2.
        { 70, 35, Flag::none, false, true },        { 69, 35, Flag::none, true, false },
        { 35, 70, Flag::none, false, false },       { 36, 70, Flag::none, true, false },
    };

    struct LabelBelowFixture : ::testing::Test
    {
        ScopedStyleSheet sheet;
        MidiParam param { "Cutoff", juce::NormalisableRange<float> (0.0f, 1.0f) };
    };

    void setFlag (TW_Slider& s, Flag flag)
    {
        s.labelBelow = flag == Flag::labelBelow;
        s.forceKnob = flag == Flag::forceKnob;
    }
}

TEST_F (LabelBelowFixture, TheNameStripAndTheShapeFollowTheFlagAndTheAspect)
{
    for (const auto& c : labelCases)
    {
        TW_Slider slider (&param);
        setFlag (slider, c.flag);
        slider.setSize (c.w, c.h);

        const auto where = juce::String (c.w) + "x" + juce::String (c.h) + " flag " + juce::String ((int) c.flag);
        EXPECT_EQ (slider.getLabel().getBounds(),
                   c.strip ? SliderShapeProbe::stripUnderKnob (c.w, c.h) : slider.getLocalBounds()) << where;
        EXPECT_EQ (SliderShapeProbe::paintsAcrossItsWidth (slider), c.bar) << where;

        if (c.flag != Flag::none)
            EXPECT_TRUE (SliderShapeProbe::paintsAKnob (slider)) << where;
    }
}

TEST_F (LabelBelowFixture, AWideSliderWithItsLabelBelowDragsAsAKnob)
{
    for (const auto flag : { Flag::none, Flag::labelBelow })
    {
        TW_Slider slider (&param);
        setFlag (slider, flag);
        slider.setSize (150, 40);
        MouseDriver mouse (slider, { 10, 100 });

        param.setNormalisedValue (0.5f, false, 0.0f);
        mouse.press ({ 75, 20 });
        mouse.drag ({ 105, 20 });
        mouse.release ({ 105, 20 });

        // A knob: 300 px of drag cover the range, so 30 px move a tenth. A bar follows the pointer.
        EXPECT_NEAR (param.getValue(), flag == Flag::labelBelow ? 0.6f : 105.0f / 150.0f, 1.0e-4f) << (int) flag;
    }
}

TEST_F (LabelBelowFixture, SettingTheFlagBeforeLayingOutIsEnoughAndALaterResizeKeepsIt)
{
    TW_Slider slider (&param);
    slider.labelBelow = true;
    slider.setBounds (0, 0, 200, 50);
    EXPECT_EQ (slider.getLabel().getBounds(), juce::Rectangle<int> (0, 38, 200, 12));

    slider.setSize (60, 30);
    EXPECT_EQ (slider.getLabel().getBounds(), juce::Rectangle<int> (0, 18, 60, 12));

    slider.textOnly = true;
    slider.setSize (61, 30);
    EXPECT_EQ (slider.getLabel().getBounds(), slider.getLocalBounds());
}
