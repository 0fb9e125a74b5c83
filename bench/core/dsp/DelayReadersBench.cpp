/*
 * Times three ways of reading one channel of noise in 512-sample blocks, then declares each
 * filtered reader's cost relative to the linear loop. Tables, rate arrays and readers are built
 * before the timed loop, and the read position carries over between iterations, so successive
 * blocks move through the table instead of rereading one stretch.
 */
#include <benchmark/benchmark.h>

#include "support/RatioReport.h"

#include "core/dsp/ModulatedDelayReader.h"
#include "core/dsp/VarispeedReader.h"

#include <cmath>
#include <vector>

// The delay readers at speeds 0.5, 1, 4 and 16 against a plain linear-interpolation read of the
// same table at the same speed: the difference is the price of the anti-aliasing filter. Every
// benchmark here reads one channel. Speeds are passed as 2 * speed (0.5 -> 1).

namespace
{
    constexpr int blockLength = 512;
    // Must stay a power of two: the baseline wraps its second index with tableLength - 1 as a
    // mask.
    constexpr int tableLength = 1 << 16;

    float speedOf (const benchmark::State& state)    { return (float) state.range (0) / 2.0f; }

    std::vector<float> noiseTable()
    {
        // The fixed seed gives all three benchmarks the same noise.
        juce::Random random (2);
        std::vector<float> table (tableLength);

        for (auto& v : table)
            v = random.nextFloat() * 2.0f - 1.0f;

        return table;
    }

    juce::Array<float> constantArray (float value)
    {
        juce::Array<float> values;

        for (int i = 0; i < blockLength; ++i)
            values.add (value);

        return values;
    }

    void finish (benchmark::State& state)
    {
        state.SetItemsProcessed ((int64_t) state.iterations() * blockLength);
    }
}

static void LinearReadBaseline (benchmark::State& state)
{
    const auto table = noiseTable();
    const auto speed = (double) speedOf (state);
    std::vector<float> out (blockLength);
    auto position = 0.0;

    for (auto _ : state)
    {
        for (int s = 0; s < blockLength; ++s)
        {
            // Position stays within 0 to tableLength, so the cast rounds down; at index 65535 the
            // mask turns the neighbour into 0.
            const auto i0 = (int) position;
            const auto t = (float) (position - i0);
            const auto a = table[(size_t) i0], b = table[(size_t) ((i0 + 1) & (tableLength - 1))];
            out[(size_t) s] = a + t * (b - a);     // branch-free, unlike std::lerp
            position += speed;

            // One subtraction is enough because a step is at most 16.
            if (position >= tableLength)
                position -= tableLength;
        }

        benchmark::DoNotOptimize (out.data());
    }

    finish (state);
}

static void ModulatedDelayReaderFiltered (benchmark::State& state)
{
    auto table = noiseTable();
    const auto speed = speedOf (state);
    const auto increments = constantArray (speed);
    std::vector<float> out (blockLength);
    ModulatedDelayReader reader;
    reader.reset (0.0f);
    auto position = 0.0;

    for (auto _ : state)
    {
        // The value read returns is added as an advance, then wrapped, whereas VarispeedReader's
        // result below replaces the position.
        position = std::fmod (position + reader.read (out.data(), table.data(), tableLength, (float) position,
                                                      increments, true), (double) tableLength);
        benchmark::DoNotOptimize (out.data());
    }

    finish (state);
}

static void VarispeedReaderFiltered (benchmark::State& state)
{
    const auto table = noiseTable();
    juce::AudioBuffer<float> source (1, tableLength);
    source.copyFrom (0, 0, table.data(), tableLength);

    const auto speed = speedOf (state);
    const auto rates = constantArray (speed);
    juce::AudioBuffer<float> dest (1, blockLength);
    VarispeedReader reader;
    reader.prepare (48000);
    auto position = 0.0f;

    for (auto _ : state)
    {
        position = reader.process (source, dest, rates, position);

        // Restarts before a block could come within two samples of the end. At speed 16 a block
        // spans 8192 samples, so a position of 57344 gives 65536, past 65534, and goes back to 0.
        if (position + speed * blockLength >= (float) tableLength - 2.0f)
            position = 0.0f;

        benchmark::DoNotOptimize (dest.getReadPointer (0));
    }

    finish (state);
}

// Ratios pair rows by their argument, so the three lists must match; a subject without its
// baseline row is left out.
BENCHMARK (LinearReadBaseline)->Arg (1)->Arg (2)->Arg (8)->Arg (32);
BENCHMARK (ModulatedDelayReaderFiltered)->Arg (1)->Arg (2)->Arg (8)->Arg (32);
BENCHMARK (VarispeedReaderFiltered)->Arg (1)->Arg (2)->Arg (8)->Arg (32);

MORVEL_BENCHMARK_RATIO (ModulatedDelayReaderFiltered, LinearReadBaseline);
MORVEL_BENCHMARK_RATIO (VarispeedReaderFiltered, LinearReadBaseline);
