/*
 * Checks the synth's panel from the outside: where its parts sit, what the six toggle buttons show
 * and hide, how its knobs follow the processor, and what the filter selectors and the effects list
 * button set off. Most tests build the panel on the fixture's processor and hand it to a
 * MouseDriver, which makes it clickable and able to paint; a few look at it before that. Much of
 * the work arrives through the message loop, so a change is usually followed by a wait before
 * bounds, button states or voices are read. Several states are also written out as pictures.
 */
#include "framework/chain/NativeEffectList.h"
#include "framework/processor/GainProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/editor/Screen.h"
#include "gui/graphs/FilterGraph.h"
#include "gui/racks/EffectChainList.h"
#include "gui/racks/EffectRowUI.h"
#include "gui/synth/MorvelUI.h"
#include "gui/synth/OscillatorEditor.h"
#include "gui/synth/SynthEditorFixture.h"
#include "gui/synth/SynthOscScope.h"
#include "gui/synth/XYSynthPad.h"
#include "gui/windows/SettingsWindow.h"
#include "support/ComponentSnapshot.h"

namespace
{
    using MorvelUITest = SynthEditorFixture;

    // Gives the caller ownership of the processor's panel, or null when that panel is not a
    // MorvelUI; in that case the component is deleted here on return.
    std::unique_ptr<MorvelUI> makeEditor (MorvelAP& synth)
    {
        std::unique_ptr<juce::Component> panel (synth.createProcessorUI());
        auto* ui = dynamic_cast<MorvelUI*> (panel.get());

        if (ui == nullptr)
            return {};

        // Released only once the cast has succeeded. Without the release two owners would delete
        // the same panel.
        panel.release();
        return std::unique_ptr<MorvelUI> (ui);
    }

    /** Clicks a panel button with the mouse and lets the panels finish moving. */
    void clickPanelButton (MouseDriver& mouse, MorvelUI& ui, int index)
    {
        // The button's bounds, relative to its parent, are used directly as a position in the
        // panel. The first button at (459, 3, 25, 25) is clicked at (471, 15), since integer
        // halves round down.
        mouse.click (ui.getPanelButton (index).getBounds().getCentre().toFloat());
        // The wait's result is not checked: if panels still move when the limit is reached, the
        // helper goes on and the caller's own checks decide.
        runMessageLoopUntil ([&ui] { return ! ui.isAnimating(); }, 3000);
        runMessageLoopFor (20);   // the animator's change message hides faded panels
    }

    // A copy of the toggle states, indexed like the buttons, so that two moments can be compared
    // with == and one entry read by its button constant.
    std::array<bool, 6> buttonStates (MorvelUI& ui)
    {
        std::array<bool, 6> states {};

        for (int i = 0; i < 6; ++i)
            states[(size_t) i] = ui.getPanelButton (i).getToggleState();

        return states;
    }

    void snapshot (MorvelUI& ui, const juce::String& name)
    {
        for (auto scale : { 1.0f, 2.0f })
            EXPECT_TRUE (saveComponentSnapshot (ui, getSnapshotFolder().getChildFile (name + "@" + juce::String ((int) scale) + "x.png"), scale));
    }
}

TEST_F (MorvelUITest, ThePanelsTakeTheirPlacesIn1078By715)
{
    auto ui = makeEditor (*synth);
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 1078, 715));

    // The numbers fit together: the keyboard ends at 572 + 143 = 715, the rack at 410 + 161 = 571,
    // a pixel above it, and the middle column from 323 to 754 leaves 6 pixels to each side column.
    EXPECT_EQ (ui->getKeyboardContainer().getBounds(), juce::Rectangle<int> (0, 572, 1078, 143));
    EXPECT_EQ (ui->getOscillatorContainer().getBounds(), juce::Rectangle<int> (0, 0, 317, 407));
    EXPECT_EQ (ui->getEffectsContainer().getX(), 760);
    EXPECT_EQ (ui->getEffectsContainer().getWidth(), 317);
    // Every panel starts on: the browser holds the middle column, the filter section waits above.
    EXPECT_EQ (ui->getBrowser().getBounds(), juce::Rectangle<int> (323, 31, 431, 373));
    EXPECT_TRUE (ui->getBrowser().isVisible());
    EXPECT_FALSE (ui->getFilterContainer().isVisible());
    // The hidden section has its final size already and sits at y = -373, its own height, so its
    // lower edge touches the panel's top at 0.
    EXPECT_EQ (ui->getFilterContainer().getBounds(), juce::Rectangle<int> (323, -373, 431, 373));
    EXPECT_EQ (ui->getModRack().getBounds(), juce::Rectangle<int> (0, 410, 1078, 161));
    EXPECT_EQ (ui->getPanelButton (0).getBounds(), juce::Rectangle<int> (459, 3, 25, 25));
    // Buttons are 25 pixels wide and 27 apart, so the sixth starts at 459 + 135 = 594.
    EXPECT_EQ (ui->getPanelButton (5).getX(), 459 + 5 * 27);
    EXPECT_FALSE (ui->getPad().isVisible());

    // Every parameter has a slider; the filter, character, detune, bend and glide ones have room.
    for (int i : { 10, 11, 12, 13, 14, 27, 28, 56, 57, 58, 59, 60, 61, 62, 81, 82 })
        EXPECT_FALSE (ui->getSlider (i)->getBounds().isEmpty()) << "parameter " << i;

    // These sliders exist but are given no room. They must not keep a timer running for something
    // that is never seen.
    for (int i : { 0, 3, 15, 23, 35, 79 })
    {
        EXPECT_TRUE (ui->getSlider (i)->getBounds().isEmpty()) << "parameter " << i;
        EXPECT_FALSE (ui->getSlider (i)->isTimerRunning()) << "parameter " << i;
    }

    EXPECT_EQ (ui->getSlider (56)->getName(), "Stack");
    EXPECT_EQ (ui->getSlider (81)->getName(), "Bend");
}

TEST_F (MorvelUITest, AllAndEmptyGiveBackThePanelsSetBeforeThem)
{
    auto ui = makeEditor (*synth);
    // Declared after the panel it refers to, so it is destroyed first. The other tests keep the
    // same order.
    MouseDriver mouse (*ui, { 0, 0 }, { 1078, 715 });

    // Browse and Mods off first: All and Empty must bring exactly this back.
    clickPanelButton (mouse, *ui, MorvelUI::browseButton);   // on (it starts on: off)
    clickPanelButton (mouse, *ui, MorvelUI::modsButton);
    // Keys and controls are still on here while Browse and Mods are off, a mixture that neither
    // All nor Empty would produce by itself.
    const auto before = buttonStates (*ui);
    // If All were already on, the first click in the loop would switch it off and the round trip
    // would start the wrong way round.
    ASSERT_FALSE (before[MorvelUI::allButton]);

    // The second pass starts from the state the first one restored, so a bad restore by All would
    // also disturb the check of Empty.
    for (int button : { (int) MorvelUI::allButton, (int) MorvelUI::emptyButton })
    {
        SCOPED_TRACE (button == MorvelUI::allButton ? "All" : "Empty");
        clickPanelButton (mouse, *ui, button);

        // Relies on the panel buttons having consecutive constants from keysButton to modsButton.
        // All must turn each of them on, Empty each of them off.
        for (int i = MorvelUI::keysButton; i <= MorvelUI::modsButton; ++i)
            EXPECT_EQ (ui->getPanelButton (i).getToggleState(), button == MorvelUI::allButton);

        EXPECT_FALSE (ui->getPanelButton (button == MorvelUI::allButton ? MorvelUI::emptyButton : MorvelUI::allButton).getToggleState());

        // The second click on the same button is the one that restores the remembered states,
        // including All and Empty themselves being off.
        clickPanelButton (mouse, *ui, button);
        EXPECT_EQ (buttonStates (*ui), before);
    }
}

TEST_F (MorvelUITest, ThePadFadesInWhenControlsBrowseAndModsAreOff)
{
    auto ui = makeEditor (*synth);
    MouseDriver mouse (*ui, { 0, 0 }, { 1078, 715 });

    clickPanelButton (mouse, *ui, MorvelUI::browseButton);
    clickPanelButton (mouse, *ui, MorvelUI::modsButton);
    // Two of the three being off is not enough; the pad waits for the controls to go as well.
    EXPECT_FALSE (ui->getPad().isVisible());

    clickPanelButton (mouse, *ui, MorvelUI::controlsButton);
    EXPECT_TRUE (ui->getPad().isVisible());
    EXPECT_FLOAT_EQ (ui->getPad().getAlpha(), 1.0f);
    // A margin of 6 pixels on each side: 1078 - 12 = 1066 wide, and 560 high because the keyboard
    // starts at 572.
    EXPECT_EQ (ui->getPad().getBounds(), juce::Rectangle<int> (6, 6, 1066, 572 - 12));
    EXPECT_FALSE (ui->getFilterContainer().isVisible());
    EXPECT_FALSE (ui->getOscillatorContainer().isVisible());
    snapshot (*ui, "MorvelUI_Pad");

    // Without the keys the pad covers the editor's height.
    clickPanelButton (mouse, *ui, MorvelUI::keysButton);
    EXPECT_EQ (ui->getPad().getBounds(), juce::Rectangle<int> (6, 6, 1066, 715 - 12));
    EXPECT_FALSE (ui->getKeyboardContainer().isVisible());

    // Any of the three back on fades the pad out (and it no longer takes the mouse).
    clickPanelButton (mouse, *ui, MorvelUI::controlsButton);
    // Browse and Mods are still off at this point, so the controls alone are what sends the pad
    // away and brings the filter section back.
    EXPECT_FALSE (ui->getPad().isVisible());
    EXPECT_TRUE (ui->getFilterContainer().isVisible());
}

TEST_F (MorvelUITest, HiddenPanelsLeaveNoEmptyBandUnderTheColumns)
{
    auto ui = makeEditor (*synth);
    MouseDriver mouse (*ui, { 0, 0 }, { 1078, 715 });
    clickPanelButton (mouse, *ui, MorvelUI::browseButton);   // the filter section in the middle

    // What ends the columns: the rack's top, else the keyboard's, else the editor's bottom.
    const auto below = [&ui]
    {
        // Asked again at each step, since the clicks change which of the two is visible and where
        // it sits.
        if (ui->getModRack().isVisible())
            return ui->getModRack().getY();

        return ui->getKeyboardContainer().isVisible() ? ui->getKeyboardContainer().getY() : ui->getHeight();
    };

    struct Step { int button; const char* shows; };

    // The steps build on each other: nothing is clicked for -1, then the rack goes, then the keys,
    // and the second click on Mods brings the rack back without the keys.
    for (const auto step : { Step { -1, "rack and keys" }, Step { MorvelUI::modsButton, "keys only" },
                             Step { MorvelUI::keysButton, "neither" }, Step { MorvelUI::modsButton, "rack only" } })
    {
        SCOPED_TRACE (step.shows);

        if (step.button >= 0)
            clickPanelButton (mouse, *ui, step.button);

        for (auto* column : { &ui->getOscillatorContainer(), &ui->getEffectsContainer(), &ui->getFilterContainer() })
        {
            EXPECT_TRUE (column->isVisible());
            // A column may touch what is below it or stop up to 8 pixels short, but not overlap
            // it. In the opening layout the oscillator column ends at 407 and the rack starts at
            // 410, a gap of 3.
            EXPECT_LE (column->getBottom(), below());
            EXPECT_GE (column->getBottom(), below() - 8) << "a band of " << below() - column->getBottom() << " pixels";
        }
    }

    snapshot (*ui, "MorvelUI_RackOnly");
}

TEST_F (MorvelUITest, TheBrowserTakesTheMiddleColumnOrTheWholeWidth)
{
    auto ui = makeEditor (*synth);
    MouseDriver mouse (*ui, { 0, 0 }, { 1078, 715 });

    EXPECT_TRUE (ui->getBrowser().isVisible());
    EXPECT_FLOAT_EQ (ui->getBrowser().getAlpha(), 1.0f);

    clickPanelButton (mouse, *ui, MorvelUI::browseButton);
    EXPECT_FALSE (ui->getBrowser().isVisible());
    EXPECT_TRUE (ui->getFilterContainer().isVisible());
    EXPECT_EQ (ui->getFilterContainer().getBounds(), juce::Rectangle<int> (323, 31, 431, 373));

    // Browse is switched on again before the controls go off. With the browser hidden there would
    // be no width to check.
    clickPanelButton (mouse, *ui, MorvelUI::browseButton);
    clickPanelButton (mouse, *ui, MorvelUI::controlsButton);
    EXPECT_EQ (ui->getBrowser().getX(), 0);
    EXPECT_EQ (ui->getBrowser().getWidth(), 1078);
    // JUCE components keep their alpha in 8 bits, so 0.9 comes back as 229 or 230 parts of 255,
    // about 0.898 or 0.902. Hence the tolerance.
    EXPECT_NEAR (ui->getBrowser().getAlpha(), 0.9f, 0.01f);
}

TEST_F (MorvelUITest, BendIsOffUnderMpeAndGlideAtItsMaximum)
{
    auto ui = makeEditor (*synth);
    // No click is made, but the driver is needed: a refresh of a panel that cannot paint leaves
    // the knobs as they are, as the next test shows.
    MouseDriver mouse (*ui, { 0, 0 }, { 1078, 715 });

    // A middle glide value and no MPE give the starting point with both knobs enabled, so that
    // their going off below is a real change.
    synth->params[MorvelAP::portamentoIndex]->setNormalisedValue (0.5f, false, 0.0f);
    ui->refreshFromProcessor();
    EXPECT_TRUE (ui->getSlider (81)->isEnabled());
    EXPECT_TRUE (ui->getSlider (82)->isEnabled());

    synth->setMPEMode (true);
    synth->params[MorvelAP::portamentoIndex]->setNormalisedValue (1.0f, false, 0.0f);
    ui->refreshFromProcessor();

    EXPECT_FALSE (ui->getSlider (81)->isEnabled());
    EXPECT_FALSE (ui->getSlider (82)->isEnabled());

    // Painted, they stay so (their parameters are touched: a slider's paint used to enable them).
    ui->createComponentSnapshot (ui->getLocalBounds());
    EXPECT_FALSE (ui->getSlider (81)->isEnabled());
    EXPECT_FALSE (ui->getSlider (82)->isEnabled());

    // And both back once the rule lets them.
    synth->setMPEMode (false);
    synth->params[MorvelAP::portamentoIndex]->setNormalisedValue (0.5f, false, 0.0f);
    ui->refreshFromProcessor();
    ui->createComponentSnapshot (ui->getLocalBounds());
    EXPECT_TRUE (ui->getSlider (81)->isEnabled());
    EXPECT_TRUE (ui->getSlider (82)->isEnabled());
}

// MPE is on and a refresh is asked for, yet the bend knob stays enabled because the panel was
// never given to a MouseDriver.
TEST_F (MorvelUITest, ARefreshWhileTheEditorCannotPaintChangesNothing)
{
    auto ui = makeEditor (*synth);   // not on screen
    synth->setMPEMode (true);
    ui->refreshFromProcessor();
    EXPECT_TRUE (ui->getSlider (81)->isEnabled());
}

TEST_F (MorvelUITest, ARefreshAskedForBeforeTheEditorCouldPaintIsMadeOnceItCan)
{
    // A click or a change message can come before the editor's first paint: the refresh it asks
    // for is not lost (the bend knob stayed active under MPE until the next click or change).
    auto ui = makeEditor (*synth);   // not on screen
    synth->setMPEMode (true);
    ui->refreshFromProcessor();
    runMessageLoopFor (50);          // and the processor's change message
    // The knob must still be enabled here, or the wait below would succeed at once without showing
    // that the postponed refresh was made.
    ASSERT_TRUE (ui->getSlider (MorvelAP::pitchBendAmountIndex)->isEnabled());

    // Nothing asks for another refresh after this line. Becoming able to paint has to be enough to
    // carry out the earlier one.
    MouseDriver mouse (*ui, { 0, 0 }, { 1078, 715 });
    // The wait ends as soon as the knob is disabled, so the generous limit costs time only when
    // the test fails.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! ui->getSlider (MorvelAP::pitchBendAmountIndex)->isEnabled(); }, scaledForSanitizers (30000)));
}

TEST_F (MorvelUITest, OpeningAndRefreshingTheEditorChangesNoParameter)
{
    // What a parameter plays and what a host and a save read of it: its value, the plain value
    // that value stands for, its range and its name. (A new processor's filter knobs keep the
    // ranges of its table until a circuit is picked or a state loads: the editor once put them
    // in the circuit's ranges as it opened, and "Res" played 0.58 instead of 1.)
    struct Seen
    {
        float value, plain;
        juce::Range<float> range;
        float skew;
        juce::String name;

        // The floats are compared exactly on purpose: a parameter nobody touched keeps the same
        // bits, while one written back through a range could come out slightly different.
        bool operator== (const Seen& o) const
        {
            return value == o.value && plain == o.plain && range == o.range && skew == o.skew && name == o.name;
        }
    };

    // Reads the plain value without modulation, so that a moving modulator is not mistaken for a
    // changed parameter.
    const auto look = [] (const MidiParam& p)
    {
        const auto& r = p.getCurrentRange();
        return Seen { p.getValue(), p.getValueObject()->getUnmodulatedPlainValue(), { r.start, r.end }, r.skew, p.getParamName() };
    };

    std::vector<Seen> before;

    // Taken before any panel exists, in the order of the parameter list; the loop at the end pairs
    // the entries by index.
    for (auto* p : synth->params)
        before.push_back (look (*p));

    {
        // The panel lives only in this block, so the second look also catches changes made while
        // it closes.
        auto ui = makeEditor (*synth);
        MouseDriver mouse (*ui, { 0, 0 }, { 1078, 715 });
        ui->refreshFromProcessor();
        runMessageLoopFor (250);
    }

    for (int i = 0; i < synth->params.size(); ++i)
    {
        const auto after = look (*synth->params[i]);
        EXPECT_TRUE (after == before[(size_t) i])
            << synth->params[i]->getName (30) << ": " << before[(size_t) i].name << " " << before[(size_t) i].plain
            << " [" << before[(size_t) i].range.getStart() << ", " << before[(size_t) i].range.getEnd() << "] became "
            << after.name << " " << after.plain << " [" << after.range.getStart() << ", " << after.range.getEnd() << "]";
    }
}

TEST_F (MorvelUITest, AFilterCircuitPickedInTheGraphReachesEveryVoiceAndRelabelsTheKnobs)
{
    auto ui = makeEditor (*synth);
    MouseDriver mouse (*ui, { 0, 0 }, { 1078, 715 });
    runMessageLoopFor (50);

    // The formant circuit (item id = circuit + 1) names its knobs differently from the default one.
    constexpr int formant = 15;
    const auto before = ui->getSlider (11)->getName();
    // Item ids are one above the circuit number because a JUCE ComboBox uses id 0 for no
    // selection; circuit 15 is item 16. The synchronous notification runs the selector's listeners
    // before the call returns, and the loop then delivers what they posted.
    ui->getFilterGraph().topologySelector.setSelectedId (formant + 1, juce::sendNotificationSync);
    runMessageLoopFor (50);

    for (int v = 0; v < synth->getNumVoices(); ++v)
        EXPECT_EQ (synth->getVoice (v)->getFilter().getEffectiveType(), formant);

    const auto descriptor = CreativeFilter::getParameterInfoForType (0, formant, synth->getFilterMode());
    // Makes sure the two circuits really label this knob differently. Otherwise the next check
    // would pass even if the knob had never been renamed.
    EXPECT_NE (descriptor.getLabel(), before);
    EXPECT_EQ (ui->getSlider (11)->getName(), descriptor.getLabel());
    // The display filter is separate from the voices' filters, so it has to be checked on its own.
    EXPECT_EQ (synth->getDisplayFilter().getTopology(), formant);
    EXPECT_EQ (ui->getFilterGraph().topologySelector.getSelectedId(), formant + 1);
}

TEST_F (MorvelUITest, AFilterModePickedInTheGraphReachesEveryVoice)
{
    auto ui = makeEditor (*synth);
    MouseDriver mouse (*ui, { 0, 0 }, { 1078, 715 });
    runMessageLoopFor (50);

    struct Case { int topology, mode; };

    // A single-mode circuit, then a morphing one with its combined modes.
    for (const auto c : { Case { 13, FilterModes::highPass }, Case { 14, FilterModes::lsPeakHs } })
    {
        SCOPED_TRACE (c.topology);
        ui->getFilterGraph().topologySelector.setSelectedId (c.topology + 1, juce::sendNotificationSync);
        runMessageLoopFor (50);
        // Mode items use the mode value itself as their id, without the offset of the circuit
        // items. The circuit is picked first, so the mode is chosen with that circuit in place.
        ui->getFilterGraph().modeSelector.setSelectedId (c.mode, juce::sendNotificationSync);
        runMessageLoopFor (50);

        EXPECT_EQ (synth->getFilterMode(), c.mode);

        for (int v = 0; v < synth->getNumVoices(); ++v)
            EXPECT_EQ (synth->getVoice (v)->getFilter().getFilterMode(), c.mode);

        EXPECT_EQ (synth->getDisplayFilter().filter.getFilterMode(), c.mode);
    }
}

TEST_F (MorvelUITest, OpeningTheEditorKeepsTheCircuitTheVoicesPlay)
{
    // The voices change circuit while no editor shows them: the display filter still holds the old one.
    constexpr int ladder = 11;
    synth->setTopologyForAllVoices (ladder);
    // Were the display filter already on this circuit, an opening panel that copied it to the
    // voices would go unnoticed.
    ASSERT_NE (synth->getDisplayFilter().getTopology(), ladder);

    auto ui = makeEditor (*synth);
    MouseDriver mouse (*ui, { 0, 0 }, { 1078, 715 });
    runMessageLoopFor (300);   // the graph's first selection arrives asynchronously

    for (int v = 0; v < synth->getNumVoices(); ++v)
        EXPECT_EQ (synth->getVoice (v)->getFilter().getEffectiveType(), ladder);

    EXPECT_EQ (ui->getFilterGraph().topologySelector.getSelectedId(), ladder + 1);
}

TEST_F (MorvelUITest, SnapshotsOfThePanelStates)
{
    auto ui = makeEditor (*synth);
    MouseDriver mouse (*ui, { 0, 0 }, { 1078, 715 });

    juce::MidiBuffer chord;

    for (int note : { 48, 55, 64 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), 0);

    // The three notes start together at the first sample of one block; the empty blocks after it
    // keep the synth sounding so that the scope has something to draw.
    playBlock (chord);

    for (int i = 0; i < 40; ++i)
        playBlock();

    // Pictures are taken after several scope frames have been drawn, so the first ones do not
    // catch an empty scope.
    runMessageLoopUntil ([&] { return ui->getScope().getFramesDrawn() > 3; }, 3000);
    runMessageLoopFor (150);
    snapshot (*ui, "MorvelUI_All");

    // Each picture starts from the state before it: the browser goes first, then the rack, then
    // everything through Empty.
    clickPanelButton (mouse, *ui, MorvelUI::browseButton);
    snapshot (*ui, "MorvelUI_Filter");

    clickPanelButton (mouse, *ui, MorvelUI::modsButton);
    snapshot (*ui, "MorvelUI_NoMods");

    clickPanelButton (mouse, *ui, MorvelUI::emptyButton);
    snapshot (*ui, "MorvelUI_Empty");
}

TEST_F (MorvelUITest, TheEditorWindowHoldsThePanel)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (synth->createEditor());
    ASSERT_NE (editor, nullptr);

    // The panel at its natural size under the editor's top bar (4 px of frame each side, the
    // 21-px bar with its margins above and 4 px below).
    EXPECT_EQ (editor->getWidth(), 1078 + 8);
    EXPECT_EQ (editor->getHeight(), 715 + 33);

    // Searches depth first and returns the first panel found, or null. It is a std::function
    // because a lambda held in an auto variable cannot call itself by name.
    const std::function<MorvelUI* (juce::Component&)> findPanel = [&] (juce::Component& c) -> MorvelUI*
    {
        if (auto* ui = dynamic_cast<MorvelUI*> (&c))
            return ui;

        for (auto* child : c.getChildren())
            if (auto* ui = findPanel (*child))
                return ui;

        return nullptr;
    };

    auto* panel = findPanel (*editor);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getWidth(), 1078);
    EXPECT_EQ (panel->getHeight(), 715);
}

TEST_F (MorvelUITest, TheEditorOpensSeededTealUnlessASeedWasSavedForIt)
{
    // The local must refer to the shared settings and not to a private copy, since the second half
    // expects a seed set through it to reach a new editor.
    auto settings = shared->getSettings (synth->getName());
    settings.removeProperty ("UISeedColor", nullptr);
    // The default style sheet is shared between editors. Starting from red proves that opening
    // this editor is what sets its seed.
    StyleSheet::getDefault()->setColourScheme (juce::Colours::red);   // another editor's colours

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (synth->createEditor());
        EXPECT_EQ (StyleSheet::getDefault()->findColour (StyleSheet::seedColourId), MorvelAP::getEditorSeed());
        // Keeps the hue and lowers the brightness: the highest channel drops from 128 to 0.2 * 255
        // = 51, giving roughly 0xff003333.
        EXPECT_EQ (MorvelAP::getEditorSeed(), juce::Colour (0xff008080).withBrightness (0.2f));
    }

    // The seed the editor saved wins over teal next time.
    settings.setProperty ("UISeedColor", juce::Colour (0xff402060).toString(), nullptr);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (synth->createEditor());
        EXPECT_EQ (StyleSheet::getDefault()->findColour (StyleSheet::seedColourId), juce::Colour (0xff402060));
    }

    // Removes the seed again so that it does not linger in the shared settings.
    settings.removeProperty ("UISeedColor", nullptr);
}

TEST_F (MorvelUITest, TheEffectsTitlesListButtonOpensTheChainsCardsWithEachEffectsEditor)
{
    auto ui = makeEditor (*synth);
    ASSERT_NE (ui, nullptr);
    MouseDriver mouse (*ui, { 0, 0 }, { 1100, 740 });

    // The chain's second slot holds the built-in gain stage.
    auto* chain = synth->getEffectsHost();
    ASSERT_NE (chain, nullptr);
    juce::KnownPluginList known;
    NativeEffectList::addNativeEffectDescriptions (known);
    juce::PluginDescription gain;

    for (const auto& d : known.getTypes())
        if (d.pluginFormatName == NativeEffectList::formatName && d.uniqueId == GainProcessor::typeId)
            gain = d;

    chain->getSlot (1)->setPluginDescription (gain, true);
    // The slot gets its instance some time after the description is set, so the message loop has
    // to run before the list is opened.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return chain->getSlot (1)->hasPluginInstance(); }, 5000));

    auto& container = ui->getEffectsContainer();
    auto* button = container.findChildWithID ("effectChainList");
    ASSERT_NE (button, nullptr) << "the effects title offers the list view";
    ASSERT_TRUE (button->isShowing());
    // The button sits inside the effects container, so its centre is converted to the panel's
    // coordinates before the click.
    mouse.click (ui->getLocalPoint (button, button->getLocalBounds().getCentre()).toFloat());

    Screen* screen = nullptr;
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        // Looks through the top-level components from the last one down. The assignment in the
        // condition leaves the match in screen, which is null again if the last component tried
        // was no Screen.
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if ((screen = dynamic_cast<Screen*> (juce::Desktop::getInstance().getComponent (i))) != nullptr)
                return true;

        return false;
    }, 5000));

    auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Effect Chain");
    auto* list = dynamic_cast<EffectChainList*> (window->getContent());
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getHost(), chain);

    EffectRowUI* shown = nullptr;

    // Keeps the last visible card. The check below then requires it to be the card of the slot
    // that was filled.
    for (int i = 0; i < list->getNumCards(); ++i)
        if (auto* row = dynamic_cast<EffectRowUI*> (list->getCard (i)); row != nullptr && row->isVisible())
            shown = row;

    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getSlot(), chain->getSlot (1).get());
    // The row's editor may arrive later than the row, so null is tested before asking whether it
    // is showing.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shown->getContent() != nullptr && shown->getContent()->isShowing(); }, 5000));

    runMessageLoopFor (100);
    snapshot (*ui, "MorvelUIEffectsTitle");

    for (auto scale : { 1.0f, 2.0f })
        EXPECT_TRUE (saveComponentSnapshot (*window, getSnapshotFolder().getChildFile ("EffectChainWindow@" + juce::String ((int) scale) + "x.png"), scale));

    // The test deletes the screen itself, after the last use of the window, list and row reached
    // through it. The loop then runs while the panel still exists, so pending messages find it
    // alive.
    delete screen;
    runMessageLoopFor (20);
}
