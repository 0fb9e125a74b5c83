// The level history at 1000 x 600: one frame's incremental update (a few new columns scrolled in)
// against a full redraw of every column from the same histories.

#include <benchmark/benchmark.h>

#include "effects/processors/dynamics/CompressorProcessor.h"
#include "gui/graphs/CompHistGraph.h"
#include "support/RatioReport.h"

#include <cmath>

namespace
{
    constexpr int width = 1000, height = 600;
    // 100 / 40 is 2.5, rounded up to whole points.
    constexpr int pointsPerFrame = 3;   // 100 points a second at 40 frames a second

    // Advances the caller's t, so successive calls continue one sine instead of restarting it.
    // Each step gives all three queues one value, keeping the histories aligned.
    void push (CompressorProcessor& c, int n, int& t)
    {
        for (int i = 0; i < n; ++i, ++t)
        {
            const auto in = -30.0f + 18.0f * std::sin ((float) t * 0.03f);
            // The input swings between -48 and -12. Above -24 the excess is scaled by 0.3: -12
            // gives -24 + 12 * 0.3 = -20.4, a gain of -8.4. At or below -24 the gain is 0.
            const auto out = in > -24.0f ? -24.0f + (in + 24.0f) * 0.3f : in;
            c.inputHistoryQueue->pushValue (in);
            c.outputHistoryQueue->pushValue (out);
            c.gainHistoryQueue->pushValue (out - in);
        }
    }

    struct Graph
    {
        Graph()
        {
            graph.setSize (width, height);
            graph.scrollHistory();
            // One point per column, so timing starts with a full width of history.
            push (compressor, width, t);
            graph.scrollHistory();
        }

        // Declared before graph, which is constructed from it and destroyed first.
        CompressorProcessor compressor;
        CompHistGraph graph { compressor };
        int t = 0;
    };

    void BM_HistoryIncrementalFrame (benchmark::State& state)
    {
        Graph g;

        for (auto _ : state)
        {
            push (g.compressor, pointsPerFrame + 2, g.t);   // more than the 3 a scroll waits for
            if (g.graph.scrollHistory() != pointsPerFrame + 2)
                state.SkipWithError ("the history did not scroll");
            benchmark::DoNotOptimize (g.graph.getHistoryImage().getPixelData());
        }
    }

    void BM_HistoryFullRedraw (benchmark::State& state)
    {
        Graph g;

        for (auto _ : state)
        {
            // Same five points as the incremental benchmark, so the pushing costs both alike and
            // the ratio reflects the drawing.
            push (g.compressor, pointsPerFrame + 2, g.t);
            g.graph.requestFullRedraw();
            if (g.graph.scrollHistory() != width)
                state.SkipWithError ("the history was not redrawn");
            benchmark::DoNotOptimize (g.graph.getHistoryImage().getPixelData());
        }
    }
}

BENCHMARK (BM_HistoryIncrementalFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_HistoryFullRedraw)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_HistoryIncrementalFrame, BM_HistoryFullRedraw);
