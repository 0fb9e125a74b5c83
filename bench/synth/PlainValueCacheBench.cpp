// A block of 12 voices' plain values: 62 held parameters per voice looked up through each voice's
// cache. The ranges are read through readers the processor opens once for the block (what the
// voices do when the processor renders them), through a counted reader per voice and value (a voice
// rendered on its own), and, as the baseline, through an uncounted reference to the current set.

#include <benchmark/benchmark.h>

#include "support/RatioReport.h"
#include "synth/PlainValueCache.h"
#include "synth/VoiceRangeReaders.h"

#include <array>
#include <vector>

namespace
{
    constexpr int numValues = 62;
    constexpr int numVoices = 12;

    struct HeldValues
    {
        HeldValues()
        {
            for (int p = 0; p < numValues; ++p)
            {
                auto vo = ParameterValueObject::Ptr (new ParameterValueObject());
                vo->editRanges ([p] (ParameterValueObject::RangeSet& r)
                {
                    r.unq.scaleRange = ParameterValueObject::Range (0.0f, 100.0f + (float) p, 0.0f, p % 3 == 0 ? 0.4f : 1.0f);
                });
                vo->storeNormalisedValue ((float) p / numValues);
                values.push_back (vo);
            }
        }

        const ParameterValueObject& value (int p) const noexcept   { return *values[(size_t) p]; }

        std::vector<ParameterValueObject::Ptr> values;
        std::array<PlainValueCache<numValues>, numVoices> caches;
        VoiceRangeReaders<numValues> blockReaders;
    };

    void BM_PlainValuesBlockReaders (benchmark::State& state)
    {
        HeldValues held;

        for (auto _ : state)
        {
            const VoiceRangeReaders<numValues>::ScopedBlock block (held.blockReaders, [&held] (int p) { return &held.value (p); });
            float sum = 0.0f;

            for (auto& cache : held.caches)
                for (int p = 0; p < numValues; ++p)
                    sum += cache.plainFor (p, *held.blockReaders.activeUnitOf (p, &held.value (p)), held.value (p).getNormalisedValue());

            benchmark::DoNotOptimize (sum);
        }
    }

    void BM_PlainValuesReadersPerVoice (benchmark::State& state)
    {
        HeldValues held;

        for (auto _ : state)
        {
            float sum = 0.0f;

            for (auto& cache : held.caches)
                for (int p = 0; p < numValues; ++p)
                    sum += cache.plainFor (p, held.value (p), held.value (p).getNormalisedValue());

            benchmark::DoNotOptimize (sum);
        }
    }

    void BM_PlainValuesUncountedBaseline (benchmark::State& state)
    {
        HeldValues held;

        for (auto _ : state)
        {
            float sum = 0.0f;

            for (auto& cache : held.caches)
                for (int p = 0; p < numValues; ++p)
                    sum += cache.plainFor (p, held.value (p).activeUnit(), held.value (p).getNormalisedValue());

            benchmark::DoNotOptimize (sum);
        }
    }
}

BENCHMARK (BM_PlainValuesUncountedBaseline)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PlainValuesBlockReaders)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PlainValuesReadersPerVoice)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_PlainValuesBlockReaders, BM_PlainValuesUncountedBaseline);
MORVEL_BENCHMARK_RATIO (BM_PlainValuesReadersPerVoice, BM_PlainValuesUncountedBaseline);
