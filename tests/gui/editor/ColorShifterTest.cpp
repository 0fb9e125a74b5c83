#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/editor/ColorShifter.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

TEST (ColorShifter, SaturationStaysWithinItsRangeWhenTheHueMoves)
{
    ScopedStyleSheet sheet;
    const auto seed = juce::Colour::fromHSV (0.3f, 0.9f, 0.5f, 1.0f);
    auto* shifter = new ColorShifter (seed);
    juce::Component parent;
    parent.setSize (300, 200);
    parent.addAndMakeVisible (shifter);
    shifter->setBounds (75, 0, 150, 150);

    EXPECT_NEAR (shifter->saturationSlider.getValue(), 0.66, 1e-6);
    EXPECT_NEAR (shifter->hueSlider.getValue(), 0.3, 1e-3);

    juce::Colour told;
    shifter->onApply = [&] (juce::Colour c) { told = c; };
    shifter->hueSlider.setValue (0.6, juce::sendNotificationSync);

    EXPECT_NEAR (told.getSaturation(), 0.66f, 0.01f);
    EXPECT_NEAR (told.getHue(), 0.6f, 0.01f);
    EXPECT_EQ (sheet->findColour (StyleSheet::seedColourId), told);

    EXPECT_TRUE (saveComponentSnapshot (*shifter, getSnapshotFolder().getChildFile ("ColorShifter.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*shifter, getSnapshotFolder().getChildFile ("ColorShifter@2x.png"), 2.0f));
    delete shifter;
}

TEST (ColorShifter, LosingTheFocusDeletesIt)
{
    ScopedStyleSheet sheet;
    auto* shifter = new ColorShifter (juce::Colours::teal);
    shifter->setSize (150, 150);
    juce::TextEditor elsewhere;
    elsewhere.setBounds (200, 10, 100, 24);

    juce::Component::SafePointer<ColorShifter> safe (shifter);

    {
        MouseDriver window (*shifter, { 10, 10 }, { 400, 300 });
        window.host.addAndMakeVisible (elsewhere);
        shifter->grabKeyboardFocus();
        runMessageLoopFor (250);
        EXPECT_NE (safe, nullptr) << "kept while it has the focus";

        elsewhere.grabKeyboardFocus();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return safe == nullptr; }, 3000));

        if (safe != nullptr)
            window.host.removeChildComponent (safe.getComponent());

        window.host.removeChildComponent (&elsewhere);
    }

    delete safe.getComponent();
}
