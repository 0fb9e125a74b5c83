// One display refresh of a window holding many refresh-driven graphs, each due for a repaint: the
// graphs ask whether they are showing (whether the window is minimised is a question to the X
// server). The repaints only mark areas: nothing is painted, the message loop does not run.
// Back to back, the refreshes come faster than any display's; at the display's pace (a refresh
// every 16 ms, the time between them not measured) each finds the last one's answers old.

#include <benchmark/benchmark.h>

#include "gui/look/SyncRepaintComponent.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
    void refreshes (benchmark::State& state, bool atTheDisplaysPace)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("needs a display (xvfb-run)");
            return;
        }

        const auto numGraphs = (int) state.range (0);
        juce::Component window;
        window.setBounds (50, 50, 20 * numGraphs, 100);
        std::vector<std::unique_ptr<SyncRepaintComponent>> graphs;

        for (int i = 0; i < numGraphs; ++i)
        {
            graphs.push_back (std::make_unique<SyncRepaintComponent>());
            graphs.back()->setBounds (20 * i, 0, 20, 100);
            window.addAndMakeVisible (*graphs.back());
        }

        window.addToDesktop (0);
        window.setVisible (true);

        auto now = 1000.0;
        int repaints = 0;

        for (auto _ : state)
        {
            if (atTheDisplaysPace)
            {
                state.PauseTiming();
                juce::Thread::sleep (16);
                now = TW_VBlankAttachment::now();
                state.ResumeTiming();
            }
            else
            {
                now += 0.03;
            }

            for (auto& g : graphs)
                repaints += g->onVBlank (now) ? 1 : 0;
        }

        benchmark::DoNotOptimize (repaints);
        window.removeFromDesktop();
    }

    void BM_RefreshOfManyGraphsInOneWindow (benchmark::State& state)            { refreshes (state, false); }
    void BM_RefreshOfManyGraphsInOneWindowAtDisplayPace (benchmark::State& state) { refreshes (state, true); }
}

BENCHMARK (BM_RefreshOfManyGraphsInOneWindow)->Arg (8)->Arg (24)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RefreshOfManyGraphsInOneWindowAtDisplayPace)->Arg (24)->Iterations (300)->Unit (benchmark::kMicrosecond);
