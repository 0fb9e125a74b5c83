// The synthesiser's editor as the standalone program shows it, with a running (silent) device:
// where and how often its window paints while nothing plays, while a note plays, and while the
// window is minimised or hidden.

#include "dsp/WavetableManager.h"
#include "gui/RunningSynthEditor.h"
#include "gui/editor/AP_Editor.h"
#include "gui/graphs/WaveGeneratorGraph.h"
#include "gui/look/KeptLayer.h"
#include "gui/look/PollTimer.h"
#include "gui/mod_editors/ADSRModUI.h"
#include "gui/mod_editors/ADSR_GenGraph.h"
#include "gui/mod_editors/AudioModUI.h"
#include "gui/mod_editors/EnvFollModUI.h"
#include "gui/synth/MorvelUI.h"
#include "gui/synth/SynthOscScope.h"
#include "support/ComponentSnapshot.h"
#include "support/FakeInput.h"
#include "support/RepaintCounter.h"
#include "support/WindowPictures.h"
#include "support/X11Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include <unistd.h>

namespace
{
    // Bounds on waits for the editor's own work, which a sanitized build's message thread does
    // several times slower (the whole editor's first frames take it seconds).
    constexpr int generousMs = scaledForSanitizers (30000);

    /** What the screen shows of the window, and the editor drawn at 1x and 2x, as snapshots. */
    void saveEditorPictures (RunningSynthEditor& running, const juce::String& name)
    {
        if (X11Screen screen; screen.isOpen())
            if (const auto shot = screen.captureWindow ("Morvel", getpid()); shot.isValid())
            {
                const auto file = getSnapshotFolder().getChildFile (name + "-screen.png");
                file.deleteFile();
                juce::FileOutputStream out (file);
                EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
            }

        for (const auto pictureScale : { 1.0f, 2.0f })
            EXPECT_TRUE (saveComponentSnapshot (running.getEditor(), getSnapshotFolder().getChildFile (name + "@" + juce::String ((int) pictureScale) + "x.png"), pictureScale));
    }

    /** The deepest showing components whose bounds hold an area of the window, for messages. */
    std::string describeComponentsAt (RunningSynthEditor& running, juce::Rectangle<int> area)
    {
        std::string names;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            if (! c.isShowing() || ! running.window->getLocalArea (&c, c.getLocalBounds()).expanded (2).contains (area))
                return;

            const auto before = names.size();

            for (auto* child : c.getChildren())
                visit (*child);

            if (names.size() == before)
            {
                names += std::string (names.empty() ? "" : ", ") + typeid (c).name() + " '" + c.getName().toStdString() + "' "
                       + c.getBounds().toString().toStdString();

                // No child holds the whole area: the showing children it crosses.
                for (auto* child : c.getChildren())
                    if (child->isShowing() && running.window->getLocalArea (child, child->getLocalBounds()).intersects (area))
                        names += std::string (" [") + typeid (*child).name() + " " + running.window->getLocalArea (child, child->getLocalBounds()).toString().toStdString() + "]";
            }
        };
        visit (running.getEditor());
        return names;
    }
}

TEST (SynthEditorRepaints, AnIdleEditorWithTheDeviceRunningHasASilentScope)
{
    RunningSynthEditor running;
    ASSERT_TRUE (running.window->isShowing());
    ASSERT_NE (running.devices.getCurrentAudioDevice(), nullptr);

    auto* scope = running.findScope();
    ASSERT_NE (scope, nullptr);
    auto* panel = dynamic_cast<MorvelUI*> (dynamic_cast<AP_Editor&> (running.getEditor()).getProcessorPanel());
    ASSERT_NE (panel, nullptr);

    // Still controls, away from every view that moves by itself (a free-running LFO's graph).
    std::vector<juce::Rectangle<int>> moving;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (dynamic_cast<SyncRepaintComponent*> (&c) != nullptr && &c != scope && c.isShowing())
            moving.push_back (running.window->getLocalArea (&c, c.getLocalBounds()));

        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (running.getEditor());

    for (auto* still : { (juce::Component*) &panel->getPolyButton(), (juce::Component*) &panel->getPanelButton (MorvelUI::allButton),
                         (juce::Component*) &panel->getOscillatorEditor (0) })
    {
        const auto r = running.window->getLocalArea (still, still->getLocalBounds());

        if (std::none_of (moving.begin(), moving.end(), [&] (auto m) { return m.intersects (r); }))
            running.probe.watched.push_back (r);
    }

    ASSERT_FALSE (running.probe.watched.empty());

    // Settled: the scope has drawn its last frame (a silent trail fades out and stays).
    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        const auto faded = scope->isSettled() && ! scope->hasNewFrame();
        const auto frames = scope->getFramesDrawn();
        runMessageLoopFor (500);
        return faded && scope->getFramesDrawn() == frames;
    }, generousMs));

    running.probe.clear();
    const auto frames = scope->getFramesDrawn();
    runMessageLoopFor (2000);

    EXPECT_EQ (scope->getFramesDrawn(), frames) << "a silent scope draws nothing";
    std::cout << running.probe.areas.size() << " paints in 2 s, " << running.probe.watchedPaints << " over still controls" << std::endl;
}

TEST (SynthEditorRepaints, WithNoNotePlayingNothingRepaintsAndAHeldNoteMovesTheLfoGraph)
{
    RunningSynthEditor running;
    auto* scope = running.findScope();
    ASSERT_NE (scope, nullptr);

    auto& editor = dynamic_cast<AP_Editor&> (running.getEditor());
    const auto layoutWidth = editor.getLayout().getWidth();
    const auto aspect = (double) layoutWidth / (double) (editor.getLayout().getHeight() + AP_Editor::bottomMargin);

    // At the natural size and at a scale (the scope then reaches the screen through a transform).
    for (const auto scale : { 1.0f, 1.25f })
    {
        const auto width = (int) std::ceil ((float) layoutWidth * scale);
        running.setEditorSize (width, (int) ((double) width / aspect));
        SCOPED_TRACE ("window " + running.window->getBounds().toString().toStdString());

        // The filter's LFO, linked to the filter's cutoff: its graph in the modulation rack.
        std::vector<juce::Rectangle<int>> lfoGraphs;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
        {
            if (dynamic_cast<WaveGeneratorGraph*> (&c) != nullptr && c.isShowing())
                lfoGraphs.push_back (running.window->getLocalArea (&c, c.getLocalBounds()));

            for (auto* child : c.getChildren())
                collect (*child);
        };
        ASSERT_TRUE (runMessageLoopUntil ([&] { lfoGraphs.clear(); collect (running.getEditor()); return ! lfoGraphs.empty(); }, generousMs))
            << "the modulation rack shows the filter's LFO";

        const auto withinAGraph = [&] (juce::Rectangle<int> area)
        {
            return std::any_of (lfoGraphs.begin(), lfoGraphs.end(), [&] (auto g) { return g.expanded (2).contains (area); });
        };

        // Settled: the scope's silent trail has faded and its last frame is on the screen, the
        // wave pictures have their tables, and the last changes of the start or the resize (the
        // rack's buttons fading out) are painted.
        std::string unsettled;
        ASSERT_TRUE (running.settle (unsettled, withinAGraph, [&] (auto area) { return describeComponentsAt (running, area); }, generousMs))
            << "still moving after " << generousMs << " ms: " << unsettled;

        // No note plays: nothing the LFO drives can be heard, so nothing moves.
        running.probe.clear();
        runMessageLoopFor (2000);

        std::map<std::string, int> paintsByPlace;

        for (const auto& area : running.probe.areas)
            ++paintsByPlace["painted " + area.toString().toStdString() + " (" + describeComponentsAt (running, area) + ")"];

        for (const auto& [place, count] : paintsByPlace)
            ADD_FAILURE() << place << " " << count << " times in 2 s with no note playing";

        saveEditorPictures (running, "SynthEditorIdle-" + juce::String (running.window->getWidth()));

        // A held note: the LFO moves the cutoff one hears, and its graph follows it (each new
        // picture of the graph swaps its images).
        std::vector<WaveGeneratorGraph*> graphs;
        std::function<void (juce::Component&)> collectGraphs = [&] (juce::Component& c)
        {
            if (auto* graph = dynamic_cast<WaveGeneratorGraph*> (&c); graph != nullptr && c.isShowing())
                graphs.push_back (graph);

            for (auto* child : c.getChildren())
                collectGraphs (*child);
        };
        collectGraphs (running.getEditor());
        ASSERT_FALSE (graphs.empty());

        ASSERT_TRUE (running.playNote (57, true)) << "the synthesiser plays the note";
        auto pictures = 0;
        auto shown = graphs.front()->isFrontIndexSet();
        ASSERT_TRUE (runMessageLoopUntil ([&]
        {
            if (graphs.front()->isFrontIndexSet() != shown)
            {
                shown = ! shown;
                ++pictures;
            }

            return pictures >= 10;
        }, generousMs)) << "the LFO's graph draws new pictures while a note plays";

        saveEditorPictures (running, "SynthEditorHeld-" + juce::String (running.window->getWidth()));

        // Ended, or the next size would see the note still playing.
        ASSERT_TRUE (running.playNote (57, false)) << "the synthesiser ends the note";
    }
}

TEST (SynthEditorRepaints, AHeldNoteInItsEnvelopesSustainDoesNotPaintTheirGraphsAgain)
{
    RunningSynthEditor running;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! WavetableManager::getInstance()->hasWorkPending(); }, generousMs));

    // The envelopes the modulation rack shows.
    std::vector<ADSR_GenGraph*> graphs;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* graph = dynamic_cast<ADSR_GenGraph*> (&c); graph != nullptr && c.isShowing() && graph->getEnvelope() != nullptr)
            graphs.push_back (graph);

        for (auto* child : c.getChildren())
            collect (*child);
    };
    ASSERT_TRUE (runMessageLoopUntil ([&] { graphs.clear(); collect (running.getEditor()); return ! graphs.empty(); }, generousMs))
        << "the modulation rack shows an envelope";

    // Held until every envelope stands in its sustain, and its graph shows it.
    ASSERT_TRUE (running.playNote (57, true)) << "the synthesiser plays the note";
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        return std::all_of (graphs.begin(), graphs.end(), [] (auto* g)
        {
            return g->getEnvelope()->displayStage.load() == ADSRMod::sustainStage && ! g->hasNewFrame();
        });
    }, generousMs)) << "the envelopes reach their sustain";

    // Frames the last stage changes asked for may still be on their way (on a busy machine more
    // than one, late): wait until no graph has asked for one over 30 of the window's refreshes,
    // each a chance to ask (counted, not timed: a busy message thread runs fewer of them). A
    // graph asking for the sustain's clock (before, about 8 frames a second) never gets there.
    // The graph's paints would count a parent's repaints over it too: on a busy machine the
    // window merges the small areas other views repaint into larger ones, which may reach over
    // the graph.
    const auto framesAsked = [&]
    {
        std::vector<int> asked;

        for (auto* g : graphs)
            asked.push_back (g->getNumFramesAsked());

        return asked;
    };

    int refreshes = 0;
    const juce::VBlankAttachment refresh (&running.getEditor(), [&] { ++refreshes; });
    const auto runRefreshes = [&] (int count)
    {
        const auto end = refreshes + count;
        return runMessageLoopUntil ([&] { return refreshes >= end; }, generousMs);
    };

    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        const auto before = framesAsked();
        return runRefreshes (30) && framesAsked() == before;
    }, generousMs)) << "the envelope graphs go on asking for frames while their sustains hold";

    const auto frames = framesAsked();
    ASSERT_TRUE (runRefreshes (60)) << "the window's refreshes run";

    // A graph that asks for frames for its clock asks about 8 times a second (one a refresh at
    // most); one late frame of the stage change is let through.
    for (size_t i = 0; i < graphs.size(); ++i)
        EXPECT_LE (graphs[i]->getNumFramesAsked(), frames[i] + 1) << "envelope graph " << i << " asked for frames while its sustain held";

    ASSERT_TRUE (running.playNote (57, false)) << "the synthesiser ends the note";
}

// While the window's last picture is still on its way to the display (a busy X server), JUCE
// paints nothing into it: an envelope graph whose picture changed asks for the frame once, not
// again at every refresh until the window paints it.
TEST (SynthEditorRepaints, AnEnvelopeGraphAsksOnceForAFrameItsWindowPaintsLate)
{
    FakeInput input;

    if (! input.isOpen())
        GTEST_SKIP() << "needs a display with the test extension: the test command runs the suite under Xvfb";

    const auto offTheWindow = input.moveOffTheWindows();
    RunningSynthEditor running;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! WavetableManager::getInstance()->hasWorkPending(); }, generousMs));
    ASSERT_FALSE (running.window->getScreenBounds().contains (offTheWindow));

    ADSR_GenGraph* graph = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        if (auto* g = dynamic_cast<ADSR_GenGraph*> (&c); g != nullptr && graph == nullptr && c.isShowing() && g->getEnvelope() != nullptr)
            graph = g;

        for (auto* child : c.getChildren())
            find (*child);
    };
    ASSERT_TRUE (runMessageLoopUntil ([&] { find (running.getEditor()); return graph != nullptr; }, generousMs))
        << "the modulation rack shows an envelope";

    // The graph shows what it has to.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! graph->hasNewFrame(); }, generousMs));

    int refreshes = 0;
    const juce::VBlankAttachment refresh (graph, [&] { ++refreshes; });

    {
        PictureKeptOnItsWay late (*running.window->getPeer());

        // The pointer comes over the graph: its picture changes (the stage under the pointer is lit).
        const auto asked = graph->getNumFramesAsked();
        input.moveTo (graph->getScreenBounds().getCentre());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return graph->getNumFramesAsked() > asked; }, generousMs))
            << "the graph asks for its new picture";

        const auto end = refreshes + 20;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return refreshes >= end; }, generousMs)) << "the window's refreshes run";
        EXPECT_EQ (graph->getNumFramesAsked(), asked + 1) << "frames asked over 20 refreshes while the window could not paint";
    }

    // Once the picture is there, the frame asked for is painted.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! graph->hasNewFrame(); }, generousMs));
    input.moveTo (offTheWindow);
}

// The modulation rack's level views (the envelopes' trigger levels, the followers' ranges, the
// audio sources' meters) look at their levels on the shared tick. A view asks for a repaint
// only when a level moved since it last asked: one that cannot paint (no size, a hidden panel)
// never catches up with what it would show, and used to ask again at every tick.
TEST (SynthEditorRepaints, AHeldNoteAsksNoRepaintOfALevelViewWhoseLevelsRest)
{
    RunningSynthEditor running;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! WavetableManager::getInstance()->hasWorkPending(); }, generousMs));

    std::vector<juce::Component*> views;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (dynamic_cast<ADSRModUI::TriggerLevel*> (&c) != nullptr || dynamic_cast<EnvFollModUI::RangeTrigger*> (&c) != nullptr
             || dynamic_cast<AudioModUI::Meter*> (&c) != nullptr)
            views.push_back (&c);

        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (running.getEditor());
    ASSERT_FALSE (views.empty()) << "the modulation rack holds level views";

    std::vector<std::unique_ptr<RepaintCounter>> counters;

    for (auto* v : views)
        counters.push_back (std::make_unique<RepaintCounter> (*v));

    ASSERT_TRUE (running.playNote (57, true)) << "the synthesiser plays the note";
    runMessageLoopFor (300);   // a first look at the levels the note leaves

    for (auto& c : counters)
        c->reset();

    constexpr int ticks = 30;
    const auto start = PollTimer::getNumTicks();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return PollTimer::getNumTicks() - start >= ticks; }, generousMs));

    // The levels rest (the device's input is silent): at most one late look.
    for (size_t i = 0; i < views.size(); ++i)
        EXPECT_LE (counters[i]->get(), 1) << typeid (*views[i]).name() << " " << i << " asked for repaints over " << ticks << " ticks";

    ASSERT_TRUE (running.playNote (57, false)) << "the synthesiser ends the note";
}

TEST (SynthEditorRepaints, WhileANotePlaysThePanelsOverTheScopeAreNotPaintedAgain)
{
    /** A see-through component that counts its paints: over a panel, it is painted whenever
        the panel's controls are.
    */
    struct Counter : public juce::Component
    {
        Counter()                                    { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override        { ++paints; }
        int paints = 0;
    };

    RunningSynthEditor running;
    auto* scope = running.findScope();
    ASSERT_NE (scope, nullptr);
    auto* panel = dynamic_cast<MorvelUI*> (dynamic_cast<AP_Editor&> (running.getEditor()).getProcessorPanel());
    ASSERT_NE (panel, nullptr);

    // At the natural size and under the editor's scale.
    for (const auto width : { running.getEditor().getWidth(), running.getEditor().getWidth() * 5 / 4 })
    {
        running.setEditorSize (width, width * running.getEditor().getHeight() / running.getEditor().getWidth());
        SCOPED_TRACE ("window " + running.window->getBounds().toString().toStdString());

        // The oscillators' panel holds only still controls while a note plays.
        auto& oscillators = panel->getOscillatorContainer();
        Counter counter;
        oscillators.addAndMakeVisible (counter);
        counter.setBounds (oscillators.getLocalBounds());
        ASSERT_TRUE (running.window->getLocalArea (&oscillators, oscillators.getLocalBounds())
                         .intersects (running.window->getLocalArea (scope, scope->getLocalBounds())));

        // The wave pictures have their tables (their last pictures are new ones).
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! WavetableManager::getInstance()->hasWorkPending(); }, generousMs));

        const auto drawnBefore = scope->getFramesDrawn();
        ASSERT_TRUE (running.playNote (57, true)) << "the synthesiser plays the note";
        ASSERT_TRUE (runMessageLoopUntil ([&] { return scope->getFramesDrawn() > drawnBefore + 5; }, generousMs)) << "the scope draws";
        runMessageLoopFor (500);   // the keyboard lights the note

        counter.paints = 0;
        const auto composed = scope->getFramesComposed();
        const auto drawnThen = scope->getFramesDrawn();
        const auto paintsThen = running.probe.areas.size();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return scope->getFramesComposed() >= composed + 20; }, generousMs))
            << "the scope's frames reach the screen: " << scope->getFramesComposed() - composed << " composed, "
            << scope->getFramesDrawn() - drawnThen << " drawn, window paints " << running.probe.areas.size() - paintsThen
            << ", pictures in flight " << getPicturesInFlight (*running.window->getPeer())
            << ", settled " << scope->isSettled() << ", new frame " << scope->hasNewFrame();

        EXPECT_LE (counter.paints, 2) << "the oscillators' panel was painted again for "
                                      << scope->getFramesComposed() - composed << " frames of the scope beneath";

        ASSERT_TRUE (running.playNote (57, false)) << "the synthesiser ends the note";
        oscillators.removeChildComponent (&counter);
        runMessageLoopFor (300);
    }
}

TEST (SynthEditorRepaints, WhileANotePlaysTheLayoutBlendsItsOverlayOnlyWhereNoPanelCarriesIt)
{
    RunningSynthEditor running;
    auto* scope = running.findScope();
    ASSERT_NE (scope, nullptr);
    auto& layout = dynamic_cast<AP_Editor&> (running.getEditor()).getLayout();

    // At the natural size and under the editor's scale.
    for (const auto width : { running.getEditor().getWidth(), running.getEditor().getWidth() * 5 / 4 })
    {
        running.setEditorSize (width, width * running.getEditor().getHeight() / running.getEditor().getWidth());
        SCOPED_TRACE ("window " + running.window->getBounds().toString().toStdString());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! WavetableManager::getInstance()->hasWorkPending(); }, generousMs));

        ASSERT_TRUE (running.playNote (57, true)) << "the synthesiser plays the note";
        ASSERT_TRUE (runMessageLoopUntil ([&] { return scope->getFramesDrawn() > 5; }, generousMs)) << "the scope draws";
        runMessageLoopFor (500);   // the keyboard lights the note

        // The panels over the scope carry the overlay in their kept pictures: of the area each
        // new frame repaints, the layout itself blends its overlay only over the gaps between them.
        const auto asked = layout.overlay.getPixelsAskedFor(), blended = layout.overlay.getPixelsBlended();
        const auto composed = scope->getFramesComposed();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return scope->getFramesComposed() >= composed + 20; }, generousMs))
            << "the scope's frames reach the screen";

        const auto askedFor = layout.overlay.getPixelsAskedFor() - asked;
        ASSERT_GT (askedFor, 0);
        EXPECT_LT ((double) (layout.overlay.getPixelsBlended() - blended), 0.5 * (double) askedFor)
            << "the overlay was blended over " << layout.overlay.getPixelsBlended() - blended << " of " << askedFor
            << " pixels repainted under it";

        ASSERT_TRUE (running.playNote (57, false)) << "the synthesiser ends the note";
        runMessageLoopFor (300);
    }
}

TEST (SynthEditorRepaints, AHiddenWindowPaintsNothingAndItsScopeStopsDrawing)
{
    FakeInput x;

    if (! x.isOpen())
        GTEST_SKIP() << "needs a display with the test extension: the test command runs the suite under Xvfb";

    RunningSynthEditor running;
    auto* scope = running.findScope();
    ASSERT_NE (scope, nullptr);

    // A held note: the scope draws and the window paints.
    ASSERT_TRUE (running.playNote (57, true)) << "the synthesiser plays the note";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return scope->getFramesDrawn() > 5 && ! running.probe.areas.empty()
                                                   && running.synth->keyboardState.isNoteOnForChannels (0xffff, 57); }, generousMs));
    runMessageLoopFor (300);   // the keyboard lights the note

    const auto window = (juce::uint64) (juce::pointer_sized_uint) running.window->getPeer()->getNativeHandle();

    struct Case { const char* name; std::function<void()> leave, restore; };
    juce::ignoreUnused (window);
    const Case cases[] = {
        { "hidden",    [&] { running.window->setVisible (false); },   [&] { running.window->setVisible (true); } }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.leave();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! running.window->isShowing(); }, generousMs));
        runMessageLoopFor (200);   // a paint already under way ends

        running.probe.clear();
        const auto frames = scope->getFramesDrawn();
        runMessageLoopFor (1500);

        EXPECT_EQ (running.probe.areas.size(), 0u);
        EXPECT_LE (scope->getFramesDrawn(), frames + 1) << "at most the frame that was under way";

        // Back on screen, the scope draws and the window paints again.
        c.restore();
        running.followWindow();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return scope->getFramesDrawn() > frames + 3 && ! running.probe.areas.empty(); }, generousMs));
    }

    running.sendNote (57, false);
}
