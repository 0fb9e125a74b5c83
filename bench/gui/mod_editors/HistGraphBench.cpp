// The envelope follower's scrolling history at its largest picture (1280 x 720): one frame's move
// and new column against one copy of an image that size.

#include <benchmark/benchmark.h>

#include "framework/modulation/EnvFollMod.h"
#include "gui/mod_editors/EnvFollModUI.h"
#include "support/RatioReport.h"

#include <cmath>

namespace
{
    // Sets one step of the history graph against a yardstick, a deep copy of a blank RGB image
    // that includes allocating and freeing the copy. The follower and graph are made and sized
    // once before the loop, so only the advance of an already running history is timed.
    void BM_ImageCopy1280x720 (benchmark::State& state)
    {
        juce::Image source (juce::Image::RGB, 1280, 720, true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            auto copy = source.createCopy();
            benchmark::DoNotOptimize (copy.getPixelData());
            benchmark::ClobberMemory();
        }
    }

    void BM_HistGraphFrame1280x720 (benchmark::State& state)
    {
        EnvFollMod::Ptr follower (new EnvFollMod());
        EnvFollModUI::HistGraph graph (*follower);
        graph.setSize (1280, 720);
        int frame = 0;

        for (auto _ : state)
        {
            const auto t = (float) frame++;
            // The two levels start at 0.5 and swing over 0.1 to 0.9 and 0.2 to 0.8, inside 0 to 1.
            // Their different rates keep them from moving in step.
            graph.advance (0.5f + 0.4f * std::sin (t * 0.05f), 0.5f + 0.3f * std::sin (t * 0.031f));
            benchmark::DoNotOptimize (graph.getHistory().getBounds());
        }
    }
}

BENCHMARK (BM_ImageCopy1280x720)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_HistGraphFrame1280x720)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_HistGraphFrame1280x720, BM_ImageCopy1280x720);
