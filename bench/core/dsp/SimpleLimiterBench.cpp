#include <benchmark/benchmark.h>

#include "support/RatioReport.h"

#include "core/dsp/SimpleLimiter.h"

// Cost per stereo sample of the limiter below its threshold and while limiting, against a plain
// gain multiply of the same buffer.

namespace
{
    constexpr int blockLength = 512;

    juce::AudioBuffer<float> noiseBlock (float amplitude)
    {
        juce::Random random (1);
        juce::AudioBuffer<float> buffer (2, blockLength);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockLength; ++i)
                buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);

        return buffer;
    }

    void finish (benchmark::State& state)
    {
        state.SetItemsProcessed ((int64_t) state.iterations() * blockLength);
    }
}

static void GainMultiplyBaseline (benchmark::State& state)
{
    auto buffer = noiseBlock (0.25f);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), 1.0000001f, blockLength);

        benchmark::ClobberMemory();
    }

    finish (state);
}

static void SimpleLimiterBelowThreshold (benchmark::State& state)
{
    // The buffer stays below the threshold, so it is left as it is and can be reused.
    SimpleLimiter limiter;
    auto buffer = noiseBlock (0.25f);

    for (auto _ : state)
    {
        limiter.process (buffer);
        benchmark::ClobberMemory();
    }

    finish (state);
}

static void SimpleLimiterLimiting (benchmark::State& state)
{
    SimpleLimiter limiter;
    const auto source = noiseBlock (2.0f);
    juce::AudioBuffer<float> buffer (2, blockLength);

    // Each pass restores the loud block first (one plain copy, about the baseline's cost).
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        limiter.process (buffer);
        benchmark::ClobberMemory();
    }

    finish (state);
}

BENCHMARK (GainMultiplyBaseline);
BENCHMARK (SimpleLimiterBelowThreshold);
BENCHMARK (SimpleLimiterLimiting);

MORVEL_BENCHMARK_RATIO (SimpleLimiterBelowThreshold, GainMultiplyBaseline);
MORVEL_BENCHMARK_RATIO (SimpleLimiterLimiting, GainMultiplyBaseline);
