// The envelope follower per 512-sample stereo block at 48 kHz, against the bare work it does on
// the same data: the block RMS of both channels (one sum of squares each) and one log10. The
// share of the real-time budget (the block's duration) is the counter "budget".

#include <benchmark/benchmark.h>

#include "effects/processors/dynamics/EnvFollowerProcessor.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;

    void reportBudget (benchmark::State& state, int n)
    {
        state.counters["budget"] = benchmark::Counter ((double) state.iterations() * n / rate,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_EnvFollowerProcess (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);
        juce::MidiBuffer midi;

        EnvFollowerProcessor follower;
        follower.loadDefaultPresetOnPrepare = false;
        follower.params[EnvFollowerProcessor::thresholdIndex]->setPlainValue (-20.0f);
        follower.prepareToPlay (rate, n);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, n);

            follower.processInternal (work, midi);

            // The graph's reader: keeps the queues from filling up.
            float drained[4];
            follower.levelQueue->read (drained, juce::jmin (4, follower.levelQueue->getNumReady()));
            follower.envelopeQueue->read (drained, juce::jmin (4, follower.envelopeQueue->getNumReady()));

            benchmark::DoNotOptimize (follower.currentValue[0]);
            benchmark::ClobberMemory();
        }

        reportBudget (state, n);
    }

    void BM_BlockRmsBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, n);

            const auto mean = 0.5f * (work.getRMSLevel (0, 0, n) + work.getRMSLevel (1, 0, n));
            auto level = 20.0f * std::log10 (mean);
            benchmark::DoNotOptimize (level);
            benchmark::ClobberMemory();
        }

        reportBudget (state, n);
    }
}

BENCHMARK (BM_EnvFollowerProcess)->Arg (512);
BENCHMARK (BM_BlockRmsBaseline)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_EnvFollowerProcess, BM_BlockRmsBaseline);
MORVEL_BENCHMARK_RATIO (BM_EnvFollowerProcess, BM_StereoCopyBaseline);
