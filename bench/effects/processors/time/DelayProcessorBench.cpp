// The delay per block (both lines audible, with feedback and their filters), against a plain
// stereo copy of the same block.

#include <benchmark/benchmark.h>

#include "effects/processors/time/DelayProcessor.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

namespace
{
    // Feeds the same stereo block to a single delay on each iteration without resetting it, so the
    // state left by earlier blocks carries over as in continuous playback. The block is copied in
    // again before each call because processInternal overwrites it.
    void BM_DelayProcess (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);
        juce::MidiBuffer midi;

        DelayProcessor delay;
        delay.loadDefaultPresetOnPrepare = false;
        delay.prepareToPlay (44100.0, n);

        // Set after prepareToPlay, so preparation cannot replace the value, and before the loop,
        // so the change itself is not timed.
        for (int line = 0; line < DelayProcessor::numLines; ++line)
            delay.lineParam (line, DelayProcessor::feedbackParam).setPlainValue (50.0f);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, n);

            delay.processInternal (work, midi);
            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_DelayProcess)->Arg (64)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_DelayProcess, BM_StereoCopyBaseline);
