// The LFO's wave reads: readWavetable per sample (the sine's table, as every LFO source reads it)
// against std::sin at the same phases, and an effect's LFO's whole run (its parameters read, the
// smoothed rate, phase offset and gains, both channels, the display queue, which fills and then
// drops) against the same std::sin loop.

#include <benchmark/benchmark.h>

#include "effects/processors/modulation/EmbeddedLFO.h"
#include "support/RatioReport.h"
#include "support/SineTable.h"

#include <cmath>

namespace
{
    constexpr float increment = 2.0f * juce::MathConstants<float>::twoPi / 48000.0f;

    /** Reads wave (phase) for every sample of n-sample blocks, the phase moving at 2 Hz. */
    template <typename Wave>
    void readPerSample (benchmark::State& state, Wave&& wave)
    {
        const auto n = (int) state.range (0);
        std::vector<float> out ((size_t) n);
        float phase = 0.0f;

        for (auto _ : state)
        {
            for (auto& v : out)
            {
                v = wave (phase);
                phase += increment;

                if (phase >= juce::MathConstants<float>::twoPi)
                    phase -= juce::MathConstants<float>::twoPi;
            }

            benchmark::DoNotOptimize (out.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * n);
    }

    void BM_ReadWavetablePerSample (benchmark::State& state)
    {
        const auto manager = managerWithSineTable();
        WaveGenerator generator;
        const auto* table = generator.getWavetable();
        readPerSample (state, [&generator, table] (float phase) { return generator.readWavetable (table, phase, 1.0f); });
        state.SetLabel (table != nullptr ? "table" : "direct");
    }

    void BM_SinPerSampleBaseline (benchmark::State& state)
    {
        readPerSample (state, [] (float phase) { return std::sin (phase); });
    }

    void BM_EmbeddedLFORun (benchmark::State& state)
    {
        const auto manager = managerWithSineTable();
        const auto n = (int) state.range (0);
        EmbeddedLFO lfo;
        const EmbeddedLFO::Position noTransport;
        lfo.prepare (48000.0, n, noTransport);

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (lfo.run (n, noTransport));
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * n);
    }
}

BENCHMARK (BM_ReadWavetablePerSample)->Arg (512)->Arg (8192);
BENCHMARK (BM_SinPerSampleBaseline)->Arg (512)->Arg (8192);
BENCHMARK (BM_EmbeddedLFORun)->Arg (512)->Arg (8192);

MORVEL_BENCHMARK_RATIO (BM_ReadWavetablePerSample, BM_SinPerSampleBaseline);
MORVEL_BENCHMARK_RATIO (BM_EmbeddedLFORun, BM_SinPerSampleBaseline);
