#include "framework/modulation/CurveMod.h"
#include "framework/modulation/WaveGenMod.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/look/PollTimer.h"
#include "gui/look/ShowingCheck.h"
#include "gui/mod_editors/ADSRModUI.h"
#include "gui/mod_editors/AudioModUI.h"
#include "gui/mod_editors/BlankModUI.h"
#include "gui/mod_editors/CurveModUI.h"
#include "gui/mod_editors/EnvFollModUI.h"
#include "gui/mod_editors/ModSourceEditors.h"
#include "gui/mod_editors/SeqModUI.h"
#include "gui/mod_editors/WaveGenModUI.h"
#include "gui/mod_editors/ModRowStandIn.h"
#include "support/AudioThread.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"
#include "support/FakeInput.h"
#include "support/RepaintCounter.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace ModSourceEditorsTestFile
{
namespace
{
    template <typename Editor>
    bool is (juce::Component* c)
    {
        return dynamic_cast<Editor*> (c) != nullptr;
    }

    struct EditorCase
    {
        int type;
        const char* name;
        bool (*check) (juce::Component*);
    };

    const EditorCase editorCases[] {
        { AutoMod::emptySlotType, "BlankModUI", &is<BlankModUI> },
        { AutoMod::lfoType, "WaveGenModUI", &is<WaveGenModUI> },
        { AutoMod::envelopeFollowerType, "EnvFollModUI", &is<EnvFollModUI> },
        { AutoMod::adsrType, "ADSRModUI", &is<ADSRModUI> },
        { AutoMod::sequencerType, "SeqModUI", &is<SeqModUI> },
        { AutoMod::curveType, "CurveModUI", &is<CurveModUI> },
        { AutoMod::audioFollowerType, "AudioModUI", &is<AudioModUI> },
    };

    /** The level views: each source's view of a level its source leaves for the editor. */
    struct LevelViewCase
    {
        int type;
        const char* name;
        juce::Component& (*view) (juce::Component& editor);
        void (*moveLevel) (AutoMod& source);
    };

    const LevelViewCase levelViews[] {
        { AutoMod::adsrType, "trigger level", [] (juce::Component& e) -> juce::Component& { return dynamic_cast<ADSRModUI&> (e).threshold; },
          [] (AutoMod& m) { dynamic_cast<ADSRMod&> (m).lastInputLevel = 0.5f; } },
        { AutoMod::envelopeFollowerType, "follower's range", [] (juce::Component& e) -> juce::Component& { return dynamic_cast<EnvFollModUI&> (e).rangeControl; },
          [] (AutoMod& m) { dynamic_cast<EnvFollMod&> (m).displayInput = 0.5f; } },
        { AutoMod::audioFollowerType, "audio input meter", [] (juce::Component& e) -> juce::Component& { return dynamic_cast<AudioModUI&> (e).inputMeter; },
          [] (AutoMod& m) { dynamic_cast<AudioMod&> (m).peakLevel = 0.5f; } },
        { AutoMod::audioFollowerType, "audio output range", [] (juce::Component& e) -> juce::Component& { return dynamic_cast<AudioModUI&> (e).outputRange; },
          [] (AutoMod& m) { dynamic_cast<AudioMod&> (m).displayMax = 0.5f; } },
    };

    /** Runs the message loop until the shared poll has ticked n times (at most 30 s). */
    bool runTicks (int n)
    {
        const auto start = PollTimer::getNumTicks();
        return runMessageLoopUntil ([&] { return PollTimer::getNumTicks() - start >= n; }, 30000);
    }

    /** The editor on screen in a row, past the start-up half second, with editors marked on screen. */
    struct OnScreen
    {
        explicit OnScreen (ModRowStandIn& row) : window (row, { 10, 10 }, { row.getWidth() + 20, row.getHeight() + 20 })
        {
            runMessageLoopFor (600);
        }

        EditorOnScreen onScreen;
        MouseDriver window;
    };
}

//==============================================================================
TEST (ModSourceEditors, EachSourceTypeMakesItsOwnEditor)
{
    ScopedStyleSheet sheet;

    for (const auto& c : editorCases)
    {
        auto processor = makeProcessorWithSource (c.type);
        auto source = processor->modulation.getMod (0);
        ASSERT_EQ (source->getModType(), c.type) << c.name;

        std::unique_ptr<juce::Component> made (createModSourceEditor (*source));
        EXPECT_TRUE (c.check (made.get())) << c.name;

        // Every source's own createEditor builds the same kind (the program installs the maker).
        std::unique_ptr<juce::Component> viaSource (source->createEditor());
        EXPECT_TRUE (c.check (viaSource.get())) << c.name;
    }

    MetaMod::Ptr meta (new MetaMod());
    EXPECT_EQ (std::unique_ptr<juce::Component> (createModSourceEditor (*meta)), nullptr);

    // A type that does not match the source's class makes nothing rather than a wrong cast.
    AutoMod::Ptr plain (new AutoMod());
    plain->setModType (AutoMod::sequencerType);
    EXPECT_EQ (std::unique_ptr<juce::Component> (createModSourceEditor (*plain)), nullptr);
}

TEST (ModSourceEditors, SnapshotsInARackRow)
{
    ScopedStyleSheet sheet;

    for (const auto& c : editorCases)
    {
        auto processor = makeProcessorWithSource (c.type);
        ModRowStandIn row (*processor, 0);
        OnScreen screen (row);

        ASSERT_NE (row.editor, nullptr) << c.name;
        EXPECT_EQ (row.editor->getBounds(), row.getLocalBounds()) << c.name;

        const auto folder = getSnapshotFolder();
        EXPECT_TRUE (saveComponentSnapshot (row, folder.getChildFile (juce::String (c.name) + ".png"), 1.0f)) << c.name;
        EXPECT_TRUE (saveComponentSnapshot (row, folder.getChildFile (juce::String (c.name) + "@2x.png"), 2.0f)) << c.name;
    }
}

TEST (ModSourceEditors, AnEditorOfAnIdleSourceMakesNoRepaints)
{
    ScopedStyleSheet sheet;

    for (const auto& c : editorCases)
    {
        auto processor = makeProcessorWithSource (c.type);
        ModRowStandIn row (*processor, 0);
        OnScreen screen (row);
        screen.window.move ({ -20.0f, -20.0f });
        // Labels show a value briefly after they appear; then nothing moves.
        runMessageLoopUntil ([&] { const auto before = row.paints; runMessageLoopFor (1200); return row.paints == before; }, 6000);

        const auto settled = row.paints;
        runMessageLoopFor (600);
        EXPECT_EQ (row.paints, settled) << c.name;
    }
}

//==============================================================================
// The level views poll their levels on the shared tick and repaint when one moved. One that
// cannot paint (clipped away by a panel too small for it) never shows what it asked for, and
// must not ask again at every tick; one inside a hidden panel asks for nothing.
TEST (ModSourceEditors, ALevelViewThatCannotPaintAsksForNoRepaintWhileItsLevelRests)
{
    ScopedStyleSheet sheet;

    struct Hiding { const char* name; void (*apply) (juce::Component& view); int asksForAMove; };
    const Hiding hidings[] {
        { "clipped away", [] (juce::Component& v) { v.setTopLeftPosition (-10000, -10000); }, 1 },
        { "in a hidden panel", [] (juce::Component& v) { v.getParentComponent()->setVisible (false); }, 0 },
    };

    for (const auto& v : levelViews)
    {
        for (const auto& h : hidings)
        {
            SCOPED_TRACE (std::string (v.name) + ", " + h.name);
            auto processor = makeProcessorWithSource (v.type);
            ModRowStandIn row (*processor, 0);
            OnScreen screen (row);
            ASSERT_NE (row.editor, nullptr);

            auto& view = v.view (*row.editor);
            h.apply (view);
            RepaintCounter asked (view);
            ASSERT_TRUE (runTicks (3));     // a first look at the resting level

            asked.reset();
            ASSERT_TRUE (runTicks (20));
            EXPECT_EQ (asked.get(), 0) << "repaints asked over 20 ticks while the level rests";

            // A level that moves is asked for once, where the view could show it.
            v.moveLevel (*row.source);
            ASSERT_TRUE (runTicks (20));
            EXPECT_EQ (asked.get(), h.asksForAMove) << "repaints asked for one move of the level";
        }
    }
}

// Whether a window shows is the window manager's answer (ShowingCheck), which a busy server can
// keep "minimised" a while after the window is back on the screen, its old picture still there.
// A level that moved meanwhile and then rests is asked for once the window shows: the view
// remembers only what it asked while showing, or the screen would keep the old level.
TEST (ModSourceEditors, ALevelThatMovedWhileTheWindowCountedAsMinimisedIsAskedForOnceItShows)
{
    ScopedStyleSheet sheet;
    FakeInput input;

    if (! input.isOpen())
        GTEST_SKIP() << "needs a display with the test extension: the test command runs the suite under Xvfb";

    constexpr int generousMs = scaledForSanitizers (30000);

    for (const auto& v : levelViews)
    {
        SCOPED_TRACE (v.name);
        auto processor = makeProcessorWithSource (v.type);
        ModRowStandIn row (*processor, 0);
        OnScreen screen (row);
        ASSERT_NE (row.editor, nullptr);

        auto& view = v.view (*row.editor);
        RepaintCounter asked (view);
        ASSERT_TRUE (runTicks (3));     // a first look at the resting level
        ASSERT_TRUE (ShowingCheck::isShowing (view));

        // The window counts as minimised (its state as a window manager records it; it stays
        // mapped, as its picture stays on the screen) while the level moves, then rests.
        const auto window = (juce::uint64) (juce::pointer_sized_uint) view.getPeer()->getNativeHandle();
        input.setMinimisedState (window, true);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! ShowingCheck::isShowing (view); }, generousMs));
        asked.reset();
        v.moveLevel (*row.source);
        ASSERT_TRUE (runTicks (10));
        EXPECT_EQ (asked.get(), 0) << "repaints asked while the window counts as minimised";

        // Back: the resting level it has not shown is asked for, once.
        input.setMinimisedState (window, false);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ShowingCheck::isShowing (view); }, generousMs));
        ASSERT_TRUE (runTicks (10));
        EXPECT_EQ (asked.get(), 1) << "repaints asked for the level that moved while the window counted as minimised";
    }
}

TEST (BlankModUI, ATypeButtonTurnsTheSlotIntoThatSourceKeepingItsLinks)
{
    ScopedStyleSheet sheet;
    auto processor = makeProcessorWithSource (AutoMod::emptySlotType);
    auto* target = dynamic_cast<MidiParam*> (processor->getParameters()[0]);
    ASSERT_NE (target, nullptr);
    processor->modulation.getMod (0)->addLink (target, 0.25f);

    ModRowStandIn row (*processor, 0);
    OnScreen screen (row);
    auto* blank = dynamic_cast<BlankModUI*> (row.editor.get());
    ASSERT_NE (blank, nullptr);

    const char* expectedTexts[] { "adsr", "lfo", "Audio", "env fol", "Seq", "Curve" };
    ASSERT_EQ (blank->selectors.size(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (blank->selectors[i]->getButtonText(), expectedTexts[i]);

    auto* seq = blank->selectors[4];
    const auto rebuildsBefore = row.rebuilds;
    screen.window.click (row.centreOf (*seq));

    // The editor is replaced after the click, through the list's change message.
    EXPECT_EQ (row.rebuilds, rebuildsBefore);
    EXPECT_EQ (processor->modulation.getMod (0)->getModType(), AutoMod::sequencerType);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return row.rebuilds > rebuildsBefore; }, 2000));
    EXPECT_NE (dynamic_cast<SeqModUI*> (row.editor.get()), nullptr);

    const auto links = processor->modulation.getMod (0)->getLinks();
    ASSERT_EQ (links.size(), 1);
    EXPECT_EQ (links[0].target.get(), target);
    EXPECT_FLOAT_EQ (links[0].scalar, 0.25f);
}

TEST (BlankModUI, AClickOutsideARowOrForAnUnlistedSourceChangesNothing)
{
    ScopedStyleSheet sheet;
    auto processor = makeProcessorWithSource (AutoMod::emptySlotType);
    auto listed = processor->modulation.getMod (0);

    {
        // No row among the parents.
        BlankModUI blank (*listed);
        blank.setSize (300, 140);
        MouseDriver window (blank, { 10, 10 }, { 340, 180 });
        window.click (blank.getLocalPoint (blank.selectors[1], blank.selectors[1]->getLocalBounds().getCentre().toFloat()));
        EXPECT_EQ (processor->modulation.getMod (0)->getModType(), AutoMod::emptySlotType);
    }

    {
        // In a row, but the source is not in the processor's list (index -1).
        AutoMod::Ptr stray (new AutoMod());
        ModRowStandIn row (*processor, 0);
        row.editor.reset (new BlankModUI (*stray));
        row.addAndMakeVisible (*row.editor);
        row.editor->setBounds (row.getLocalBounds());
        MouseDriver window (row, { 10, 10 }, { 440, 180 });
        auto* blank = dynamic_cast<BlankModUI*> (row.editor.get());
        window.click (row.centreOf (*blank->selectors[1]));
        runMessageLoopFor (50);
        EXPECT_EQ (processor->modulation.getMod (0)->getModType(), AutoMod::emptySlotType);
        EXPECT_EQ (stray->getModType(), AutoMod::emptySlotType);
    }
}

TEST (BlankModUI, SixSquaresInTwoCentredRows)
{
    ScopedStyleSheet sheet;
    AutoMod::Ptr source (new AutoMod());
    BlankModUI blank (*source);

    struct Case { int w, h; };
    for (const auto& c : { Case { 300, 140 }, Case { 600, 100 }, Case { 50, 200 } })
    {
        blank.setSize (c.w, c.h);
        const auto q = juce::jmin ((c.h - 4.0f) / 2.0f, (c.w - 8.0f) / 3.0f);
        const auto left = (c.w - (3.0f * q + 8.0f)) / 2.0f, top = (c.h - (2.0f * q + 4.0f)) / 2.0f;

        for (int k = 0; k < 6; ++k)
        {
            const auto expected = juce::Rectangle<float> (left + (float) (k % 3) * (q + 4.0f), top + (float) (k / 3) * (q + 4.0f), q, q).toNearestInt();
            EXPECT_EQ (blank.selectors[k]->getBounds(), expected) << c.w << " x " << c.h << " #" << k;
        }
    }
}

//==============================================================================
TEST (WaveGenModUI, TheGraphDrivesFrequencyAndAmplitudeAndNarrowSizesKeepTheKnobs)
{
    ScopedStyleSheet sheet;
    WaveGenMod::Ptr lfo (new WaveGenMod());
    WaveGenModUI ui (*lfo);

    EXPECT_EQ (ui.graph.getXParam(), lfo->freq);
    EXPECT_EQ (ui.graph.getYParam(), lfo->amp);

    ui.setSize (450, 150);
    const auto b = 100.0f, t = (float) ui.graph.getBottom() + 4.0f;
    EXPECT_EQ (ui.graph.getBounds(), juce::Rectangle<int> (4, 0, 442, 90));
    EXPECT_EQ (ui.phase.getBounds(), juce::Rectangle<float> (3.0f * b, t, b, 150.0f - t).toNearestInt());
    EXPECT_EQ (ui.range.getBounds(), juce::Rectangle<float> (4.0f * b + 2.0f, t + (150.0f - t) / 2.0f, b / 2.0f - 2.0f, (150.0f - t) / 2.0f).toNearestInt());

    const auto knobBounds = ui.freq.getBounds();
    ui.setSize (40, 150);
    EXPECT_EQ (ui.graph.getBounds(), juce::Rectangle<int> (4, 0, 32, 90));
    EXPECT_EQ (ui.freq.getBounds(), knobBounds);
}

namespace ModSourceEditorsTestFile
{
namespace
{
    /** A rack row of a processor, holding what is added to it. */
    struct RowOf : public juce::Component,
                   public ModSlotHost
    {
        explicit RowOf (InternalPlugin& p) : processor (p) {}
        InternalPlugin* getModSlotProcessor() const override      { return &processor; }
        InternalPlugin& processor;
    };

    /** Blocks of the synthesiser on an audio thread, the on-screen key 64 held or let go, until
        its display note follows (a let-go note sounds on through its release), at most 2000.
    */
    void playUntilTheNoteFollows (MorvelAP& synth, bool keyHeld)
    {
        if (keyHeld)
            synth.keyboardState.noteOn (1, 64, 1.0f);
        else
            synth.keyboardState.noteOff (1, 64, 0.0f);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        runOnAudioThread ([&]
        {
            for (int block = 0; block < 2000; ++block)
            {
                {
                    const juce::ScopedLock sl (synth.getCallbackLock());
                    buffer.clear();
                    synth.processBlock (buffer, midi);
                }

                if (synth.getNoteSnapshot().hasDisplayNote == keyHeld)
                    break;
            }
        });
    }
}
}

TEST (WaveGenModUI, IsHeardFollowsTheLinksTheRowHoldingTheEditorAndItsSynthesisersNote)
{
    using namespace ModSourceEditorsTestFile;
    ScopedStyleSheet sheet;
    std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
    synth->loadDefaultPresetOnPrepare = false;
    synth->prepareToPlay (48000.0, 512);
    std::unique_ptr<InternalPlugin> gain (InternalPlugin::createProcessorOfType (43));

    WaveGenMod::Ptr lfo (new WaveGenMod());
    WaveGenModUI ui (*lfo);
    RowOf synthRow (*synth), gainRow (*gain);
    juce::Component container;      // between row and editor, as the rack's containers are
    container.addAndMakeVisible (ui);

    // Where the editor's container is, whether the synthesiser holds a note, and whether the
    // linked LFO is heard there.
    struct Place
    {
        const char* name;
        RowOf* row;
        bool noteHeld, heard;
    };

    const Place places[] {
        { "in no row", nullptr, false, true },
        { "in the synthesiser's row, no note", &synthRow, false, false },
        { "in the synthesiser's row, a note", &synthRow, true, true },
        { "moved to the gain's row", &gainRow, true, true },
        { "in the gain's row, no note", &gainRow, false, true },
        { "moved back to the synthesiser's row", &synthRow, false, false },
        { "taken out of the row", nullptr, false, true },
        { "in the synthesiser's row again, a note", &synthRow, true, true },
    };

    auto target = std::make_unique<MidiParam> ("Target", juce::NormalisableRange<float> (0.0f, 1.0f));
    EXPECT_FALSE (ui.graph.isHeard()) << "no links";
    lfo->addLink (target.get(), 0.0f);
    EXPECT_FALSE (ui.graph.isHeard()) << "a link without depth";
    lfo->setLinkScalar (0, -0.5f);

    for (const auto& p : places)
    {
        SCOPED_TRACE (p.name);

        if (p.row != nullptr)
            p.row->addAndMakeVisible (container);
        else if (auto* parent = container.getParentComponent())
            parent->removeChildComponent (&container);

        playUntilTheNoteFollows (*synth, p.noteHeld);
        ASSERT_EQ (synth->getNoteSnapshot().hasDisplayNote, p.noteHeld);
        EXPECT_EQ (ui.graph.isHeard(), p.heard);
        EXPECT_EQ (ui.isHeard(), p.heard);
    }

    target.reset();
    EXPECT_FALSE (ui.graph.isHeard()) << "a link whose target is gone, a note held";

    synthRow.removeChildComponent (&container);
    lfo->removeAllLinks();
}

//==============================================================================
TEST (CurveModUI, ThePlayLineIsRepaintedOnlyWhenItMoves)
{
    ScopedStyleSheet sheet;
    auto processor = makeProcessorWithSource (AutoMod::curveType);
    ModRowStandIn row (*processor, 0);
    OnScreen screen (row);
    auto* ui = dynamic_cast<CurveModUI*> (row.editor.get());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->editor.getCurve(), &ui->curveMod->curve);
    EXPECT_TRUE (ui->length.textOnly);

    runMessageLoopFor (200);
    const auto idle = ui->editor.numPaints;
    runMessageLoopFor (300);
    EXPECT_EQ (ui->editor.numPaints, idle);

    // The audio thread leaves the sweep position in the curve.
    ui->curveMod->curve.read().remember (0.4f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ui->editor.numPaints > idle; }, 1000));
}

} // namespace ModSourceEditorsTestFile
