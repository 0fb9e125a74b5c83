// A voice's block of skewed proportions converted to plain values (the filter's cutoff curve of 128
// samples at the voices' rate): UnitPower against std::pow on each value, the same inputs and
// exponent. Each iteration converts a fresh copy of the proportions.

#include <benchmark/benchmark.h>

#include "core/dsp/UnitPower.h"
#include "support/RatioReport.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    constexpr int blockLength = 128;
    constexpr float exponent = 1.0f / 0.3f;

    std::vector<float> proportions()
    {
        std::vector<float> values (blockLength);

        for (int i = 0; i < blockLength; ++i)
            values[(size_t) i] = 0.5f + 0.45f * std::sin (0.05f * (float) i);

        return values;
    }

    void BM_UnitPowerBlock (benchmark::State& state)
    {
        const auto source = proportions();
        std::vector<float> values (source.size());

        for (auto _ : state)
        {
            std::memcpy (values.data(), source.data(), sizeof (float) * source.size());
            UnitPower::apply (values.data(), exponent, blockLength);
            benchmark::DoNotOptimize (values.data());
            benchmark::ClobberMemory();
        }
    }

    void BM_StdPowBlockBaseline (benchmark::State& state)
    {
        const auto source = proportions();
        std::vector<float> values (source.size());

        for (auto _ : state)
        {
            std::memcpy (values.data(), source.data(), sizeof (float) * source.size());

            for (auto& v : values)
                v = std::pow (v, exponent);

            benchmark::DoNotOptimize (values.data());
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_UnitPowerBlock);
BENCHMARK (BM_StdPowBlockBaseline);

MORVEL_BENCHMARK_RATIO (BM_UnitPowerBlock, BM_StdPowBlockBaseline);
