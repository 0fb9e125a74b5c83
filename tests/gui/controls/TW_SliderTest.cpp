/*
 * Drives sliders as a user would and checks what reaches the parameter: drags, clicks, menu
 * choices, link mode, enabling, the modulation trail and the windows that a slider opens. Mouse
 * input comes from a MouseDriver or, inside a real editor, from events handed to its window peer.
 * Menus are tested by reading their items or by passing an id straight to the handler. Several
 * tests also count host gestures, to show that one action opens one gesture and leaves none open.
 */
#include "framework/parameters/ObjectWithParamArray.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/controls/ParameterEditor.h"
#include "gui/controls/TW_Slider.h"
#include "gui/editor/AP_Editor.h"
#include "gui/editor/ModLinkViewer.h"
#include "gui/editor/Screen.h"
#include "gui/windows/SettingsWindow.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace TW_SliderTestFile
{
namespace
{
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);

    /** Opened host gestures, and whether every one was closed again. */
    struct GestureCount
    {
        // The counter is a running total, so its value at construction is kept and subtracted
        // later. Create this right before the action to be counted, or gestures from the set-up
        // are included.
        explicit GestureCount (MidiParam& p) : param (p), start (p.getValueObject()->gestureCount.load()) {}
        int opened() const                          { return param.getValueObject()->gestureCount.load() - start; }
        MidiParam& param;
        int start;
    };

    // Lists the ids and texts of the top level only; the iterator does not descend into submenus.
    // A submenu's text gets the prefix "sub:", which keeps it apart from a plain item with the
    // same wording.
    std::vector<std::pair<int, juce::String>> topLevelItems (const juce::PopupMenu& menu)
    {
        std::vector<std::pair<int, juce::String>> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.emplace_back (item.itemID, item.subMenu != nullptr ? "sub:" + item.text : item.text);
        }

        return items;
    }

    bool hasItem (const std::vector<std::pair<int, juce::String>>& items, int id, const juce::String& text)
    {
        return std::find (items.begin(), items.end(), std::pair<int, juce::String> (id, text)) != items.end();
    }

    // Takes any modal component for an open menu, since JUCE shows popup menus modally. It cannot
    // tell a menu from another modal window.
    bool menuIsShowing()
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
    }

    // Fixture members outlive the locals of a test body, so a slider made in a test is destroyed
    // before the parameter and the style sheet it uses.
    struct SliderFixture : ::testing::Test
    {
        ScopedStyleSheet sheet;
        MidiParam param { "Cutoff", juce::NormalisableRange<float> (0.0f, 1.0f) };
    };
}

//==============================================================================
TEST_F (SliderFixture, A300PixelKnobDragCoversTheRangeAndShiftATenth)
{
    TW_Slider knob (&param);
    knob.setSize (60, 60);
    MouseDriver mouse (knob, { 10, 200 });

    param.setNormalisedValue (0.0f, false, 0.0f);
    GestureCount gestures (param);

    // From x = 30 to 330 are 300 px, which carry the value from 0 to 1. The stop at 130 makes it a
    // drag of several moves that must still count as one gesture.
    mouse.press ({ 30, 30 });
    mouse.drag ({ 130, 30 });
    mouse.drag ({ 330, 30 });
    EXPECT_FLOAT_EQ (param.getValue(), 1.0f);
    mouse.release ({ 330, 30 });

    EXPECT_EQ (gestures.opened(), 1);
    EXPECT_FALSE (param.isInGesture());

    param.setNormalisedValue (0.0f, false, 0.0f);
    mouse.press ({ 30, 50 });
    mouse.drag ({ 30, -100 });          // 150 px up: half the range
    EXPECT_NEAR (param.getValue(), 0.5f, 1.0e-5f);
    mouse.release ({ 30, -100 });

    param.setNormalisedValue (0.0f, false, 0.0f);
    // Shift makes the drag ten times finer: the same 300 px give 0.1 instead of 1. It is held from
    // the press to the release.
    mouse.press ({ 30, 30 }, shift);
    mouse.drag ({ 330, 30 }, shift);
    EXPECT_NEAR (param.getValue(), 0.1f, 1.0e-5f);
    mouse.release ({ 330, 30 }, shift);
}

TEST_F (SliderFixture, ABarFollowsTheClickAndAReversedBarMirrorsIt)
{
    TW_Slider bar (&param);
    bar.setSize (200, 40);
    MouseDriver mouse (bar);

    // A bar takes its value from the pointer's position: 50 of 200 px give 0.25, and mirrored 1 -
    // 0.25 = 0.75.
    mouse.click ({ 50, 20 });
    EXPECT_FLOAT_EQ (param.getValue(), 0.25f);

    bar.reversed = true;
    mouse.click ({ 50, 20 });
    EXPECT_FLOAT_EQ (param.getValue(), 0.75f);
    EXPECT_FALSE (param.isInGesture());
}

TEST_F (SliderFixture, AltClickReturnsExactlyTheDefaultValue)
{
    // With a skew of 2 JUCE squares the proportion, so the plain default of 50 has the normalised
    // value 0.5 * 0.5 = 0.25. Starting at 90 makes sure that a click without effect would fail.
    MidiParam skewed ("Time", juce::NormalisableRange<float> (0.0f, 100.0f, 0.0f, 2.0f));
    skewed.setDefaultValue (50.0f, false);
    skewed.setPlainValue (90.0f);

    TW_Slider knob (&skewed);
    knob.setSize (60, 60);
    MouseDriver mouse (knob);
    GestureCount gestures (skewed);

    mouse.click ({ 30, 30 }, alt);

    EXPECT_FLOAT_EQ (skewed.getPlainValue(), 50.0f);
    EXPECT_FLOAT_EQ (skewed.getValue(), 0.25f);
    EXPECT_EQ (gestures.opened(), 1);
    EXPECT_FALSE (skewed.isInGesture());
}

TEST_F (SliderFixture, AClickTogglesASwitchInsideAGesture)
{
    MidiParam power ("Power", juce::NormalisableRange<float> (0.0f, 1.0f));
    // One step leaves two states, 0 and 1, and that makes isSwitch() true.
    power.setNumSteps (1);

    TW_Slider toggle (&power);
    toggle.setSize (30, 30);
    ASSERT_TRUE (toggle.isSwitch());
    MouseDriver mouse (toggle);
    GestureCount gestures (power);

    mouse.click ({ 15, 15 });
    EXPECT_FLOAT_EQ (power.getValue(), 1.0f);
    mouse.click ({ 15, 15 });
    EXPECT_FLOAT_EQ (power.getValue(), 0.0f);

    // Each of the two clicks opens and closes a gesture of its own.
    EXPECT_EQ (gestures.opened(), 2);
    EXPECT_FALSE (power.isInGesture());
}

TEST_F (SliderFixture, AfterADragThePointerReturnsToWhereThePressWas)
{
    TW_Slider knob (&param);
    knob.setSize (60, 60);
    MouseDriver mouse (knob);

    mouse.press ({ 30, 30 });
    mouse.drag ({ 90, 30 });
    mouse.release ({ 90, 30 });

    const auto expected = knob.localPointToGlobal (juce::Point<int> (30, 30));
    // The pointer's new position may take a moment to be reported, so it is polled for up to two
    // seconds.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return juce::Desktop::getMousePosition() == expected; }, 2000))
        << juce::Desktop::getMousePosition().toString() << " vs " << expected.toString();
}

//==============================================================================
TEST_F (SliderFixture, AClickOnAParameterWithMenuChoicesOpensTheValueMenuOnRelease)
{
    param.numMenuChoices = 3;
    param.setValueNames ({ "a", "b", "c", "d", "e" }, false);

    TW_Slider knob (&param);
    knob.setSize (60, 60);
    MouseDriver mouse (knob);

    mouse.press ({ 30, 30 });
    // Gives a menu wrongly opened by the press time to appear; without the wait the check below
    // could pass too early.
    runMessageLoopFor (50);
    EXPECT_FALSE (menuIsShowing());
    mouse.release ({ 30, 30 });
    EXPECT_TRUE (runMessageLoopUntil (menuIsShowing, 2000));
}

TEST (TW_SliderValueMenu, EachItemIsLabelledWithTheNameOfTheValueItApplies)
{
    MidiParam p ("Shape", juce::NormalisableRange<float> (0.0f, 4.0f, 1.0f));
    p.numMenuChoices = 3;
    p.setValueNames ({ "a", "b", "c", "d", "e" }, false);
    TW_Slider slider (&p);

    // Three choices cannot offer all five names. The test therefore does not fix which ones are
    // picked; it applies each id and compares the label the parameter then shows with the item's
    // text.
    const auto items = topLevelItems (TW_Slider::buildValueMenu (p));
    ASSERT_EQ (items.size(), 3u);
    GestureCount gestures (p);

    for (const auto& [id, text] : items)
    {
        slider.handleValueMenuResult (id);
        EXPECT_EQ (NameAndValueLabel::formatValue (&p), text) << id;
    }

    EXPECT_EQ (gestures.opened(), 3);

    // With a single choice there is no distance between a first and a last item to spread the
    // values over; the first name is expected.
    p.numMenuChoices = 1;
    EXPECT_EQ (topLevelItems (TW_Slider::buildValueMenu (p)).front().second, "a");
    slider.handleValueMenuResult (1);
    EXPECT_EQ (NameAndValueLabel::formatValue (&p), "a");
    EXPECT_FALSE (p.isInGesture());
}

TEST (TW_SliderValueMenu, NamesThatAreValuesSetThePlainValue)
{
    MidiParam p ("Rate", juce::NormalisableRange<float> (0.0f, 1.0f));
    p.numMenuChoices = 3;
    // Passing true makes the names count as values: "1/4" sets 0.25, "0.5" sets 0.5 and "off" sets
    // 0. Menu ids are one-based, so id 2 means the second name.
    p.setValueNames ({ "off", "1/4", "0.5" }, true);
    TW_Slider slider (&p);

    slider.handleValueMenuResult (2);
    EXPECT_FLOAT_EQ (p.getPlainValue(), 0.25f);
    slider.handleValueMenuResult (3);
    EXPECT_FLOAT_EQ (p.getPlainValue(), 0.5f);
    slider.handleValueMenuResult (1);
    EXPECT_FLOAT_EQ (p.getPlainValue(), 0.0f);
}

//==============================================================================
TEST_F (SliderFixture, TheParameterMenuCarriesItsIds)
{
    TW_Slider slider (&param);
    auto items = topLevelItems (slider.showParameterMenu (&param, true));

    for (auto id : { 1111, 1112, 1113, 1114, 1115, 1120, 11, 12, 13 })
        EXPECT_TRUE (std::any_of (items.begin(), items.end(), [id] (auto& i) { return i.first == id; })) << id;

    EXPECT_TRUE (hasItem (items, 0, "sub:Learn"));
    EXPECT_FALSE (std::any_of (items.begin(), items.end(), [] (auto& i) { return i.first == 1117; }));

    // The second argument governs the items from 1111 to 1120: they were there with true and are
    // absent with false.
    items = topLevelItems (slider.showParameterMenu (&param, false));
    EXPECT_FALSE (std::any_of (items.begin(), items.end(), [] (auto& i) { return i.first >= 1111 && i.first <= 1120; }));
    EXPECT_FALSE (hasItem (items, 0, "sub:Quantization"));

    MidiParam crossfade ("Crossfade", juce::NormalisableRange<float> (0.0f, 1.0f));
    EXPECT_TRUE (hasItem (topLevelItems (slider.showParameterMenu (&crossfade, false)), 12, "Hamster Style (inverted)"));

    MidiParam beats ("Time", juce::NormalisableRange<float> (0.0f, 1.0f));
    // The beat range makes the difference here: the submenu is missing for param above and appears
    // for this parameter.
    beats.setUnitRange (ParameterValueObject::beatMode, juce::NormalisableRange<float> (0.0f, 4.0f), 0, 0);
    items = topLevelItems (slider.showParameterMenu (&beats, false));
    EXPECT_TRUE (hasItem (items, 0, "sub:Quantization"));

    // Results go to the slider's own parameter, even though the last menu was built for beats. The
    // quantization index is the part of the id above 50000, so 50003 sets 3.
    slider.handleMenuResult (50003);
    EXPECT_EQ (param.getValueObject()->getQIndex(), 3);
    slider.handleMenuResult (12);
    EXPECT_TRUE (param.isOrientationInverted());
    slider.handleMenuResult (1120);
    EXPECT_TRUE (param.getValueObject()->debug);
}

TEST_F (SliderFixture, TheLearnItemsArmLearningAndAClickWhileLearningKeepsTheValue)
{
    TW_Slider knob (&param);
    knob.setSize (60, 60);
    MouseDriver mouse (knob);

    param.setNormalisedValue (0.3f, false, 0.0f);
    knob.handleMenuResult (221);
    EXPECT_TRUE (param.getLearningFlag());

    // A click normally starts an edit. While learning it must not move the value, open a lasting
    // gesture or end the learning.
    mouse.click ({ 30, 30 });
    EXPECT_TRUE (param.getLearningFlag());
    EXPECT_FLOAT_EQ (param.getValue(), 0.3f);
    EXPECT_FALSE (param.isInGesture());
}

TEST_F (SliderFixture, TheParameterSubMenuSharesTheChosenParametersValue)
{
    ObjectWithParamArray owner;
    auto* first = owner.params.add (std::make_unique<MidiParam> ("First", juce::NormalisableRange<float> (0.0f, 1.0f)));
    owner.params.add (std::make_unique<MidiParam> ("Second", juce::NormalisableRange<float> (0.0f, 1.0f)));

    TW_Slider slider (&param);
    slider.paramOwner = &owner;

    // 30000 picks index 0 of the owner's list. The check compares the pointers of the value
    // objects, because the two parameters should share one object and not merely hold equal
    // values.
    slider.handleMenuResult (30000);
    EXPECT_EQ (param.getValueObject(), first->getValueObject());
}

TEST_F (SliderFixture, LinkModeSwallowsTheSlidersOwnClicks)
{
    TW_Slider bar (&param);
    bar.setSize (200, 40);
    MouseDriver mouse (bar);

    auto shared = MySharedData::getInstance();
    // The flag lives in shared data and not in the slider, so it is switched off right after the
    // click, before any check. Without link mode this click would set 150 / 200 = 0.75.
    shared->linkModeActive = true;
    param.setNormalisedValue (0.0f, false, 0.0f);
    mouse.click ({ 150, 20 });
    shared->linkModeActive = false;

    EXPECT_FLOAT_EQ (param.getValue(), 0.0f);
    EXPECT_FALSE (param.isInGesture());
    // The click is swallowed as an edit but still records which parameter was touched last.
    EXPECT_EQ (shared->lastTouchedParam.get(), &param);
}

TEST_F (SliderFixture, ADeadOrMissingParameterReadsADashAndIgnoresTheMouse)
{
    auto doomed = std::make_unique<MidiParam> ("Doomed", juce::NormalisableRange<float> (0.0f, 1.0f));
    TW_Slider slider (doomed.get());
    slider.setSize (60, 60);
    // The parameter dies while the slider is still attached to it, so setParam() below has to let
    // go of an old parameter that no longer exists.
    doomed.reset();

    slider.setParam (nullptr);
    EXPECT_EQ (slider.getName(), "-");
    EXPECT_EQ (slider.getLabel().getText(), "-");

    MouseDriver mouse (slider);
    mouse.click ({ 30, 30 });
    mouse.click ({ 30, 30 }, {}, true);
    runMessageLoopFor (50);
    EXPECT_FALSE (menuIsShowing());
}

// A slider is enabled while its editor lets it and its parameter is touched (or inside a
// gesture). A paint used to enable every slider of a touched parameter, undoing its editor's rule.
TEST_F (SliderFixture, EnabledWhileItsEditorLetsItAndItsParameterIsTouchedWhateverPaints)
{
    // The expected state is editorLetsIt && (touched || inGesture). The last case shows that even
    // an open gesture cannot overrule the editor.
    struct Case { bool editorLetsIt, touched, inGesture, enabled; };

    for (const auto& c : { Case { true,  true,  false, true },
                           Case { true,  false, false, false },
                           Case { false, true,  false, false },
                           Case { false, false, false, false },
                           Case { true,  false, true,  true },
                           Case { false, false, true,  false } })
    {
        SCOPED_TRACE (juce::String ("editor lets it ") + (c.editorLetsIt ? "yes" : "no") + ", touched " + (c.touched ? "yes" : "no")
                      + ", in a gesture " + (c.inGesture ? "yes" : "no"));
        // Each case gets its own parameter and slider, so no flag or pending message carries over
        // from the case before.
        MidiParam p ("Glide", juce::NormalisableRange<float> (0.0f, 1.0f));
        TW_Slider slider (&p);
        slider.setSize (60, 60);
        slider.setEnabledByOwner (c.editorLetsIt);
        p.setTouchedFlag (c.touched);

        if (c.inGesture)
            p.beginGesture();

        // The touched flag and the gesture reach the slider with the parameter's change message.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return slider.isEnabled() == c.enabled; }, 10000));

        slider.createComponentSnapshot (slider.getLocalBounds());
        EXPECT_EQ (slider.isEnabled(), c.enabled) << "after a paint";
        EXPECT_NEAR (slider.getAlpha(), c.enabled ? 1.0f : 0.5f, 0.01f);

        // Balances beginGesture() before the slider and the parameter are destroyed.
        if (c.inGesture)
            p.endGesture();
    }
}

//==============================================================================
TEST_F (SliderFixture, TheTrailFadesByATenthPerTickAndIsGoneAfter66)
{
    TW_Slider knob (&param);
    auto* vo = param.getValueObject();

    // Each tick with a modulation range set adds one entry to the history, so two ticks give two.
    vo->modMax = 0.2f;
    vo->modMin = -0.1f;
    knob.timerCallback();
    knob.timerCallback();
    EXPECT_EQ (knob.getModHistory().count, 2);

    vo->modMax = 0.0f;
    vo->modMin = 0.0f;
    int ticks = 0;

    do
    {
        // The trail is empty until the first tick without modulation, so the condition can only be
        // tested after a tick. Each tick multiplies the fade by 0.9; 0.9 to the power of 66 is
        // about 0.00095, the first power below 0.001. The limit of 100 ends the loop if the trail
        // never disappears.
        knob.timerCallback();
        ++ticks;
    }
    while (knob.getModTrail().count > 0 && ticks < 100);

    EXPECT_EQ (ticks, 66);
    EXPECT_EQ (knob.getModHistory().count, 0);
}

TEST_F (SliderFixture, SlidersShareOneTimerThatStillRecordsEachOnesModulation)
{
    // JUCE's timer thread wakes for every timer callback it hands over: a hundred sliders with a
    // timer each woke it about 3,000 times a second in an idle editor.
    std::vector<std::unique_ptr<TW_Slider>> knobs;

    for (int i = 0; i < 50; ++i)
        knobs.push_back (std::make_unique<TW_Slider> (&param));

    // None of the sliders may run its own timer, so the history they gather below has to come from
    // the shared one.
    for (const auto& k : knobs)
        EXPECT_FALSE (k->isTimerRunning());

    auto* vo = param.getValueObject();
    vo->modMax = 0.2f;
    vo->modMin = -0.1f;

    // A slider leaving between ticks is never polled again; the others go on.
    knobs[10].reset();
    // One slider from the middle and the newest one are removed, while the others still expect
    // their ticks.
    knobs[49].reset();

    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        // Deleted sliders count as done. Asking the rest for three entries shows that the timer
        // keeps coming round and does not serve them just once.
        return std::all_of (knobs.begin(), knobs.end(), [] (const auto& k) { return k == nullptr || k->getModHistory().count >= 3; });
    }, 30000));

    vo->modMax = 0.0f;
    vo->modMin = 0.0f;
}

TEST_F (SliderFixture, NewModulationClearsTheTrail)
{
    TW_Slider knob (&param);
    auto* vo = param.getValueObject();

    vo->modMax = 0.2f;
    knob.timerCallback();
    vo->modMax = 0.0f;
    // The first tick without modulation turns the one recorded entry into the trail and already
    // fades it once, from 1 to 0.9.
    knob.timerCallback();
    ASSERT_EQ (knob.getModTrail().count, 1);
    EXPECT_FLOAT_EQ (knob.getModTrail().fade, 0.9f);

    vo->modMax = 0.3f;
    // New modulation drops the fading trail at once and starts a history of its own, so the count
    // is 1 and not 2.
    knob.timerCallback();
    EXPECT_EQ (knob.getModTrail().count, 0);
    EXPECT_EQ (knob.getModHistory().count, 1);
}

//==============================================================================
namespace
{
    // Returns the first match among the top-level desktop windows, or null. Components nested
    // inside those windows are not searched.
    template <typename ComponentType>
    ComponentType* findOnDesktop()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = dynamic_cast<ComponentType*> (desktop.getComponent (i)))
                return c;

        return nullptr;
    }
}

TEST_F (SliderFixture, TheParameterEditorItemOpensTheEditorInAWindowTitledParameter)
{
    TW_Slider slider (&param);
    slider.handleMenuResult (13);

    auto* screen = findOnDesktop<Screen>();
    ASSERT_NE (screen, nullptr);
    auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Parameter");
    EXPECT_NE (dynamic_cast<ParameterEditor*> (window->getContent()), nullptr);

    // Deleting a component takes it off the desktop, so no window is left behind for a later test
    // to find.
    delete screen;
    EXPECT_EQ (findOnDesktop<Screen>(), nullptr);
}

TEST_F (SliderFixture, CtrlClickOpensTheLinkViewerOnlyInsideAnEditor)
{
    TW_Slider knob (&param);
    knob.setSize (60, 60);

    {
        // The driver goes out of scope before the knob is placed in the editor's panel. Outside an
        // AP_Editor the same click must open nothing.
        MouseDriver mouse (knob);
        mouse.click ({ 30, 30 }, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
        EXPECT_EQ (findOnDesktop<ModLinkViewer>(), nullptr);
    }

    // Declared before the editor, so the processor is destroyed after the editor that was given
    // it.
    std::unique_ptr<InternalPlugin> gain (InternalPlugin::createProcessorOfType (43));
    ASSERT_NE (gain, nullptr);
    auto* panel = new juce::Component();
    panel->setSize (300, 200);
    AP_Editor editor (panel, gain.get());
    panel->addAndMakeVisible (knob);
    knob.setTopLeftPosition (10, 10);
    editor.addToDesktop (0);
    editor.setVisible (true);
    // The events below are handed to the window's peer, which therefore has to exist first.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.getPeer() != nullptr; }, 3000));

    // The knob lies at (10, 10) in the panel and is 60 px wide and high, so its centre is at 10 +
    // 30 = 40 in both directions.
    const auto at = juce::Point<float> (40, 40);
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    // JUCE also keeps the current modifiers in a static, which code can read apart from the event.
    // It is set to match the events and cleared after them, so that ctrl does not seem held in
    // later tests.
    juce::ModifierKeys::currentModifiers = ctrl;
    // The press carries ctrl and the left button; the release, stamped 10 ms later, carries ctrl
    // alone. Together they make one click.
    editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, ctrl.withFlags (juce::ModifierKeys::leftButtonModifier),
                                        1.0f, 0.0f, juce::Time::currentTimeMillis());
    editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, ctrl,
                                        1.0f, 0.0f, juce::Time::currentTimeMillis() + 10);
    juce::ModifierKeys::currentModifiers = {};

    auto* viewer = findOnDesktop<ModLinkViewer>();
    ASSERT_NE (viewer, nullptr);
    EXPECT_EQ (viewer->getParam(), &param);
    EXPECT_EQ (viewer->getProcessor(), gain.get());
    // The viewer opens 2 px below the knob, measured in screen coordinates.
    EXPECT_EQ (viewer->getY(), knob.getScreenBounds().getBottom() + 2);
    EXPECT_FLOAT_EQ (param.getValue(), 0.0f);

    delete viewer;
    // The knob is a local of this test, so it is taken out of the panel before the editor is
    // destroyed.
    panel->removeChildComponent (&knob);
}

} // namespace TW_SliderTestFile
