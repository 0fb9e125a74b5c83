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

// Opened from a menu: the menu's window took the focus from the editor's window (which noted the
// menu's button as its focused control), and the chosen item gives the panel the focus. When the
// editor's window then hears that it has the focus back, it hands it to that button; on a busy
// machine that comes after the panel's first check has seen it hold the focus.
TEST (ColorShifter, TheFocusTheWindowHandsBackAfterAMenuStaysWithIt)
{
    ScopedStyleSheet sheet;
    auto* shifter = new ColorShifter (juce::Colours::teal);
    shifter->setSize (150, 150);
    juce::TextButton menuButton ("menu");
    menuButton.setBounds (200, 10, 60, 24);
    menuButton.setWantsKeyboardFocus (true);

    juce::Component::SafePointer<ColorShifter> safe (shifter);

    {
        MouseDriver window (*shifter, { 10, 10 }, { 400, 300 });
        window.host.addAndMakeVisible (menuButton);
        auto* peer = window.host.getPeer();
        ASSERT_NE (peer, nullptr);

        menuButton.grabKeyboardFocus();
        ASSERT_TRUE (menuButton.hasKeyboardFocus (false)) << "the window has the focus";
        peer->handleFocusLoss();                     // the menu's window takes it

        shifter->grabKeyboardFocus();                // the chosen item opens the panel
        shifter->checkFocus();
        ASSERT_TRUE (shifter->hasHeldFocus());

        peer->handleFocusGain();                     // the window hears it has the focus back
        shifter->checkFocus();
        EXPECT_TRUE (shifter->isVisible()) << "the window's hand-back closed the panel";
        EXPECT_TRUE (shifter->hasKeyboardFocus (true));

        menuButton.grabKeyboardFocus();              // a later move of the focus ends it
        shifter->checkFocus();
        EXPECT_FALSE (shifter->isVisible());
        EXPECT_TRUE (runMessageLoopUntil ([&] { return safe == nullptr; }, 3000));

        if (safe != nullptr)
            window.host.removeChildComponent (safe.getComponent());

        window.host.removeChildComponent (&menuButton);
    }

    delete safe.getComponent();
}
