#pragma once

#include <benchmark/benchmark.h>

#include "support/StereoSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Which part of a processor a block benchmark runs. */
enum class BlockStage { processHook, wholeFrame };

/** Sets the counter "budget": the share of an n-sample block's real-time duration at `rate`
    that one iteration took.
*/
inline void reportBlockBudget (benchmark::State& state, int n, double rate)
{
    state.counters["budget"] = benchmark::Counter ((double) state.iterations() * n / rate,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Times a prepared processor on state.range (0)-sample blocks of the stereo test signal, copied
    in afresh before every block, and reports the counter "budget": the share of the block's
    real-time duration at `rate` that one block takes (reportBlockBudget).
*/
template <typename Processor>
void runProcessorBlocks (benchmark::State& state, Processor& processor, double rate, BlockStage stage)
{
    const auto n = (int) state.range (0);
    const auto source = makeStereoSignal (n);
    juce::AudioBuffer<float> work (2, n);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, source, c, 0, n);

        if (stage == BlockStage::wholeFrame)
            processor.processBlock (work, midi);
        else
            processor.processInternal (work, midi);

        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportBlockBudget (state, n, rate);
}
