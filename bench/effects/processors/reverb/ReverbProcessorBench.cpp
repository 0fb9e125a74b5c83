// The algorithmic reverb per 512-sample stereo block at 48 kHz, against a bare JUCE Reverb on the
// same data: the ratio is what the filter, the pre-delay and (for the whole block) the processing
// frame add to the core. The share of the block's real-time budget (10.67 ms) is the counter
// "budget".

#include <benchmark/benchmark.h>

#include "effects/processors/reverb/ReverbProcessor.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

namespace
{
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;

    void reportBudget (benchmark::State& state)
    {
        state.counters["budget"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** Whole blocks through the processor: its frame (dry copy, Mix), core, filter and pre-delay
        (arg 1), or its own processing only (arg 0).
    */
    void BM_ReverbProcessorBlock (benchmark::State& state)
    {
        const auto wholeFrame = state.range (0) != 0;
        const auto source = makeStereoSignal (blockSize);
        juce::AudioBuffer<float> work (2, blockSize);
        juce::MidiBuffer midi;

        ReverbProcessor reverb;
        reverb.loadDefaultPresetOnPrepare = false;
        reverb.prepareToPlay (rate, blockSize);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, blockSize);

            if (wholeFrame)
                reverb.processBlock (work, midi);
            else
                reverb.processInternal (work, midi);

            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        reportBudget (state);
    }

    void BM_JuceReverbBaseline (benchmark::State& state)
    {
        const auto source = makeStereoSignal (blockSize);
        juce::AudioBuffer<float> work (2, blockSize);

        juce::Reverb reverb;
        juce::Reverb::Parameters parameters;
        parameters.wetLevel = 1.0f;
        parameters.dryLevel = 0.0f;
        parameters.width = 0.5f;
        reverb.setParameters (parameters);
        reverb.setSampleRate (rate);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, blockSize);

            reverb.processStereo (work.getWritePointer (0), work.getWritePointer (1), blockSize);
            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        reportBudget (state);
    }
}

BENCHMARK (BM_ReverbProcessorBlock)->Arg (0)->Arg (1);
BENCHMARK (BM_JuceReverbBaseline)->Arg (0)->Arg (1);

MORVEL_BENCHMARK_RATIO (BM_ReverbProcessorBlock, BM_JuceReverbBaseline);
