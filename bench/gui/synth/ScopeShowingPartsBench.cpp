// The question each frame of the synthesiser's scope asks twice (when the display refresh takes
// the frame and when it is painted): which parts of its changed rows no opaque control above it
// hides, in the standalone window's editor 3832 pixels wide. The rows are a band across the
// scope's middle, as a held note's trace changes them. Between two frames the message thread
// paints megabytes of pixels, which leave none of the components in the processor's caches:
// "Cold" runs each question after going through 32 MB (not measured).

#include <benchmark/benchmark.h>

#include "gui/RunningSynthEditor.h"
#include "gui/synth/SynthOscScope.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
    void showingParts (benchmark::State& state, bool cold)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("needs a display (xvfb-run)");
            return;
        }

        RunningSynthEditor running (false);
        running.setEditorWidth ((int) state.range (0));
        const auto* scope = running.findScope();

        if (scope == nullptr)
        {
            state.SkipWithError ("no scope in the editor");
            return;
        }

        const auto rows = scope->getLocalBounds().withSizeKeepingCentre (scope->getWidth(), scope->getHeight() / 3);
        auto parts = 0;
        std::vector<char> elsewhere (cold ? (32 << 20) : 0);

        for (auto _ : state)
        {
            if (cold)
            {
                state.PauseTiming();
                std::fill (elsewhere.begin(), elsewhere.end(), (char) parts);
                benchmark::ClobberMemory();
                state.ResumeTiming();
            }

            parts += scope->getShowingParts (rows).getNumRectangles();
        }

        benchmark::DoNotOptimize (parts);
    }

    void BM_ScopeShowingPartsOfChangedRows (benchmark::State& state)     { showingParts (state, false); }
    void BM_ScopeShowingPartsOfChangedRowsCold (benchmark::State& state) { showingParts (state, true); }
}

BENCHMARK (BM_ScopeShowingPartsOfChangedRows)->Arg (3832)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ScopeShowingPartsOfChangedRowsCold)->Arg (3832)->Iterations (300)->Unit (benchmark::kMicrosecond);
