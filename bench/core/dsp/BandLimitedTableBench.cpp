#include <benchmark/benchmark.h>

#include "support/RatioReport.h"

#include "core/dsp/BandLimitedTable.h"

#include <cmath>

// Building the shared step (once per process, off the audio thread) and resampling the longest
// octave band's table, against a plain copy of a buffer of that length.

namespace
{
    constexpr int longestTable = 80500;
}

static void CopyLongestTableBaseline (benchmark::State& state)
{
    // Real samples, not a buffer flagged as cleared: copyFrom would turn that into a memset.
    juce::AudioBuffer<float> source (1, longestTable), dest (1, longestTable);

    for (int i = 0; i < longestTable; ++i)
        source.setSample (0, i, std::sin (0.001f * (float) i));

    for (auto _ : state)
    {
        dest.copyFrom (0, 0, source, 0, 0, longestTable);
        benchmark::DoNotOptimize (dest.getReadPointer (0));
        benchmark::ClobberMemory();
    }
}

static void BandLimitedStepBuild (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (BandLimitedTable::computeStep());
}

static void BandLimitedTableResampleLongest (benchmark::State& state)
{
    BandLimitedTable table;
    table.setOversamplingFactor (4.0f);

    for (auto _ : state)
    {
        table.setCutoff (0.001f);
        benchmark::DoNotOptimize (table.getTable().getReadPointer (0));
    }
}

BENCHMARK (CopyLongestTableBaseline);
BENCHMARK (BandLimitedStepBuild)->Unit (benchmark::kMillisecond);
BENCHMARK (BandLimitedTableResampleLongest);

MORVEL_BENCHMARK_RATIO (BandLimitedStepBuild, CopyLongestTableBaseline);
MORVEL_BENCHMARK_RATIO (BandLimitedTableResampleLongest, CopyLongestTableBaseline);
