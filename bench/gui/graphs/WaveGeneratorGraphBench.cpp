// One refresh of a free-running LFO's graph in a window, as a held note moves it: the phase steps
// on, the refresh asks for the strips the line leaves and reaches, and the window paints them
// (the graph's canvas: its line and fill, the edge fade, the handles' spotlight). The graph is
// 250 x 80 at the editor's scale (argument: the scale in hundredths; 355 is the editor 3832
// pixels wide). Run on a display, e.g. xvfb-run -a build/bench/morvel_bench --benchmark_filter=WaveGraph

#include <benchmark/benchmark.h>

#include "framework/state/MySharedData.h"
#include "gui/graphs/WaveGeneratorGraph.h"
#include "support/MessageLoop.h"
#include "support/WindowPictures.h"

namespace
{
    SyncRepaintComponent* canvasOf (juce::Component& graph)
    {
        for (auto* child : graph.getChildren())
            if (auto* c = dynamic_cast<SyncRepaintComponent*> (child))
                return c;

        return nullptr;
    }

    void BM_WaveGraphMovingLineRefresh (benchmark::State& state)
    {
        const auto scale = (float) state.range (0) / 100.0f;
        auto shared = MySharedData::getInstance();
        const auto wasOnScreen = shared->editorOnScreen.exchange (true);

        auto generator = std::make_shared<WaveGenerator>();
        generator->prepare (512);
        generator->setSampleRate (48000.0f);
        generator->setWaveType (0);
        generator->setPhaseIncrement (1.0e-4f);

        juce::Component window;
        juce::Component holder;
        WaveGeneratorGraph graph (generator);
        holder.setSize (270, 100);
        holder.setTransform (juce::AffineTransform::scale (scale));
        holder.addAndMakeVisible (graph);
        graph.setBounds (10, 10, 250, 80);
        window.setBounds (0, 0, (int) std::ceil (270.0f * scale), (int) std::ceil (100.0f * scale));
        window.addAndMakeVisible (holder);
        window.addToDesktop (0);
        window.setVisible (true);
        runMessageLoopUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); }, 30000);
        sleepOnMessageLoopFor (600);     // past the start-up half second

        auto* canvas = canvasOf (graph);
        auto* peer = window.getPeer();

        if (canvas == nullptr || peer == nullptr || ! graph.isReadyToPaint())
        {
            state.SkipWithError ("the graph is not on a display");
            shared->editorOnScreen = wasOnScreen;
            return;
        }

        graph.repaint();
        paintPendingRepaintsNow (*peer);
        auto now = juce::Time::getMillisecondCounterHiRes() * 0.001 + 1000.0;
        auto phase = 0.0f;

        for (auto _ : state)
        {
            phase += 0.05f;
            generator->setDisplayPhase (phase);

            if (! canvas->onVBlank (now += 0.1))
                state.SkipWithError ("the graph asked for no new picture");

            // The display shows the last picture before the next is painted (else the window
            // would leave the repaint for later): that wait is the display's, not the graph's.
            state.PauseTiming();
            waitUntilPicturesShown (*peer);
            state.ResumeTiming();
            peer->performAnyPendingRepaintsNow();
        }

        window.removeFromDesktop();
        shared->editorOnScreen = wasOnScreen;
    }
}

BENCHMARK (BM_WaveGraphMovingLineRefresh)->Arg (100)->Arg (355)->Unit (benchmark::kMicrosecond);
