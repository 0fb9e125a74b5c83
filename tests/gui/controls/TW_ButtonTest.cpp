/*
 * Checks how a button turns mouse presses into parameter changes and gestures, what a right click
 * does, what happens when its parameter is gone, and how its states look. The mouse tests share a
 * fixture with a parameter from 0 to 1 and compare value, gesture state and gesture count after
 * the press and again after the release. The snapshot test puts four buttons on a panel on the
 * desktop and saves them as one picture.
 */
#include "framework/state/MySharedData.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/controls/TW_Button.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    struct ButtonFixture : ::testing::Test
    {
        ScopedStyleSheet sheet;
        MidiParam param { "Power", juce::NormalisableRange<float> (0.0f, 1.0f) };
        // The count at the start is the baseline for gesturesOpened. It has to stay below param,
        // because members are initialised in the order they are declared.
        int gesturesAtStart = param.getValueObject()->gestureCount.load();
        int gesturesOpened() const { return param.getValueObject()->gestureCount.load() - gesturesAtStart; }
    };

    // Counts modal components of every kind, so it also sees menus that the tests have no pointer
    // to.
    bool menuIsShowing()
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
    }
}

TEST_F (ButtonFixture, AToggleGoesFromOneToZeroOnPressAndTheReleaseOnlyClosesTheGesture)
{
    param.setNormalisedValue (1.0f, false, 0.0f);
    TW_Button button (&param);
    button.setSize (40, 24);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    MouseDriver mouse (button);

    mouse.press ({ 20, 12 });
    // The value changes on the press already; the release must not toggle it back.
    EXPECT_FLOAT_EQ (param.getValue(), 0.0f);
    EXPECT_TRUE (param.isInGesture());
    mouse.release ({ 20, 12 });
    EXPECT_FLOAT_EQ (param.getValue(), 0.0f);
    EXPECT_FALSE (param.isInGesture());
    // Press and release together make one gesture, not one each.
    EXPECT_EQ (gesturesOpened(), 1);
    EXPECT_EQ (clicks, 1);
}

TEST_F (ButtonFixture, AMomentaryParameterIsOnWhileHeld)
{
    // A single step is what makes the button momentary here; the parameter of the test above keeps
    // its default and toggles.
    param.setNumSteps (1);
    param.setNormalisedValue (0.0f, false, 0.0f);
    TW_Button button (&param);
    button.setSize (40, 24);
    MouseDriver mouse (button);

    mouse.press ({ 20, 12 });
    EXPECT_FLOAT_EQ (param.getPlainValue(), 1.0f);
    mouse.release ({ 20, 12 });
    EXPECT_FLOAT_EQ (param.getPlainValue(), 0.0f);
    EXPECT_FALSE (param.isInGesture());

    // From 1 the press goes to 0, the opposite of the current value, but the release also ends at
    // 0 and does not restore the 1.
    param.setNormalisedValue (1.0f, false, 0.0f);   // held at 1 by automation
    mouse.press ({ 20, 12 });
    EXPECT_FLOAT_EQ (param.getPlainValue(), 0.0f);
    mouse.release ({ 20, 12 });
    EXPECT_FLOAT_EQ (param.getPlainValue(), 0.0f);
    EXPECT_FALSE (param.isInGesture());
}

TEST_F (ButtonFixture, ARightClickShowsTheLearnMenuAndNeverChangesTheValue)
{
    TW_Button button (&param);
    button.setSize (40, 24);
    MouseDriver mouse (button);

    // The press itself opens the menu. It is handed to the button directly: what the virtual
    // display does with the menu window's focus afterwards is the windowing system's business.
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    // The global modifiers are set along with the event's own, so code that asks either of them
    // sees the right button. They are reset before the release.
    juce::ModifierKeys::currentModifiers = right;
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), { 20.0f, 12.0f }, right,
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &button, &button, now, { 20.0f, 12.0f }, now, 1, false);
    // Called through Component, where mouseDown is public; being virtual, it still reaches the
    // button's override.
    static_cast<juce::Component&> (button).mouseDown (press);
    EXPECT_TRUE (menuIsShowing());

    juce::ModifierKeys::currentModifiers = {};
    mouse.release ({ 20, 12 });
    EXPECT_FLOAT_EQ (param.getValue(), 0.0f);
    EXPECT_EQ (gesturesOpened(), 0);
}

TEST (TW_Button, APrivateParameterIsMadeWhenTheLinkedOneIsGone)
{
    auto p = std::make_unique<MidiParam> ("Gone", juce::NormalisableRange<float> (0.0f, 1.0f));
    TW_Button button (p.get());
    // The parameter is destroyed while the button is still linked to it.
    p.reset();

    auto* own = button.getOrCreateParam();
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (own->getParamName(), "button");
    // A second call must return the same private parameter and not make another.
    EXPECT_EQ (button.getOrCreateParam(), own);
    EXPECT_EQ (own->getCurrentRange().end, 1.0f);
}

TEST (TW_Button, SnapshotsOfTheButtonStates)
{
    ScopedStyleSheet sheet;

    struct Panel : juce::Component
    {
        void paint (juce::Graphics& g) override  { g.fillAll (findColour (StyleSheet::backgroundColourId)); }
    } panel;

    panel.setSize (330, 50);
    panel.addToDesktop (0);
    panel.setVisible (true);
    const EditorOnScreen onScreen;   // the appearance follows the parameter once on screen
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getPeer() != nullptr; }, 3000));

    // The parameters are held by pointer, so their addresses stay valid while the vector grows.
    // Declared before the buttons, they are destroyed after them.
    std::vector<std::unique_ptr<MidiParam>> params;
    juce::OwnedArray<TW_Button> buttons;

    auto add = [&] (const juce::String& name, bool on, int iconSlot, bool square)
    {
        params.push_back (std::make_unique<MidiParam> (name, juce::NormalisableRange<float> (0.0f, 1.0f)));
        auto& p = *params.back();
        p.setNormalisedValue (on ? 1.0f : 0.0f, false, 0.0f);
        p.getValueObject()->setColour (juce::Colours::cornflowerblue, true);

        // A negative slot means a button without an icon, which shows its name instead.
        if (iconSlot >= 0)
            p.getValueObject()->setIcon (sheet->getIconPath (iconSlot));

        auto* b = buttons.add (new TW_Button (&p));
        b->setSquare (square);
        panel.addAndMakeVisible (b);
        // Places the buttons 80 px apart: the fourth starts at 250 and ends at 320, inside the
        // panel's 330.
        b->setBounds (10 + 80 * (buttons.size() - 1), 10, 70, 30);
        // Brings the look up to date at once instead of waiting for the button to follow its
        // parameter.
        b->refreshAppearance();
    };

    add ("Off", false, -1, false);
    add ("On", true, -1, false);
    add ("Icon", true, 35, false);
    add ("Square", false, 35, true);

    EXPECT_TRUE (saveComponentSnapshot (panel, getSnapshotFolder().getChildFile ("TW_Button_states.png"), 2.0f));

    for (auto* b : buttons)
        panel.removeChildComponent (b);

    panel.removeFromDesktop();
}
