// Cost of each filter circuit per stereo sample (a left and a right instance, one sample at a
// time as CreativeFilter runs them), against LinearSVF doing the same work on the same block:
// steady knobs, or the cutoff swept every sample (setParameters before every sample).

#include <benchmark/benchmark.h>

#include "dsp/filters/CombResonator.h"
#include "dsp/filters/FilterTopologyFactory.h"
#include "support/RatioReport.h"

#include <vector>

namespace
{
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;
    constexpr int baselineIndex = 13;       // LinearSVF

    std::vector<float> noiseBlock()
    {
        juce::Random random (12);
        std::vector<float> block (blockSize);

        for (auto& x : block)
            x = random.nextFloat() * 2.0f - 1.0f;

        return block;
    }

    /** A left and right instance of a circuit at its default knobs in its first offered mode. */
    struct StereoCircuit
    {
        explicit StereoCircuit (int index)
            : left (createFilterTopology (index)), right (createFilterTopology (index))
        {
            const auto mode = filterTopologyHasMorphModes (index) ? 9 : 1;
            right->setChannel (1.0f);

            for (int k = 0; k < 4; ++k)
                knobs[(size_t) k] = left->getKnobDescriptor (k, mode).defaultValue;

            for (auto* circuit : { left.get(), right.get() })
            {
                circuit->prepare ({ rate, blockSize, 1 });
                circuit->setFilterMode (mode);
                circuit->restartControlCounter();
                circuit->setParameters (knobs[0], knobs[1], knobs[2], knobs[3]);
            }
        }

        std::unique_ptr<FilterTopology> left, right;
        std::array<float, 4> knobs {};
    };

    void runCircuit (benchmark::State& state, int index)
    {
        const juce::ScopedNoDenormals noDenormals;
        const auto modulated = state.range (1) != 0;
        StereoCircuit circuit (index);
        const auto input = noiseBlock();
        std::vector<float> sweep (blockSize), l (blockSize), r (blockSize);

        for (int i = 0; i < blockSize; ++i)
            sweep[(size_t) i] = 500.0f * std::pow (8.0f, (float) i / (float) blockSize);

        const auto& k = circuit.knobs;

        for (auto _ : state)
        {
            l = input;
            r = input;

            for (size_t i = 0; i < (size_t) blockSize; ++i)
            {
                if (modulated)
                {
                    circuit.left->setParameters (sweep[i], k[1], k[2], k[3]);
                    circuit.right->setParameters (sweep[i], k[1], k[2], k[3]);
                }

                l[i] = circuit.left->processSample (l[i]);
                r[i] = circuit.right->processSample (r[i]);
            }

            benchmark::DoNotOptimize (l.data());
            benchmark::DoNotOptimize (r.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    /** Arguments: circuit index, modulated (0 or 1). */
    void BM_FilterCircuit (benchmark::State& state)             { runCircuit (state, (int) state.range (0)); }

    /** Baseline: LinearSVF with the same arguments (the index is only there to pair the runs). */
    void BM_FilterCircuitBaseline (benchmark::State& state)     { runCircuit (state, baselineIndex); }

    void circuitArguments (benchmark::internal::Benchmark* benchmark)
    {
        for (const auto index : { 3, 9, 10, 14, 15, 16, 17, 18 })
            for (const auto modulated : { 0, 1 })
                benchmark->Args ({ index, modulated });
    }

    //==============================================================================
    /** A comb block that starts with a pitch jump (the line is cleared on the audio thread), or
        the same block without a jump.
    */
    void runCombBlock (benchmark::State& state, bool jumps)
    {
        const juce::ScopedNoDenormals noDenormals;
        CombResonator comb;
        comb.prepare ({ rate, blockSize, 1 });
        comb.setParameters (200.0f, 10.0f, 50.0f, 100.0f);
        const auto input = noiseBlock();
        std::vector<float> block (blockSize);
        auto pitch = 200.0f;

        for (auto _ : state)
        {
            block = input;

            if (jumps)
                pitch = pitch == 200.0f ? 400.0f : 200.0f;

            comb.setParameters (pitch, 10.0f, 50.0f, 100.0f);

            for (auto& x : block)
                x = comb.processSample (x);

            benchmark::DoNotOptimize (block.data());
            benchmark::ClobberMemory();
        }
    }

    void BM_CombRetuneBlock (benchmark::State& state)   { runCombBlock (state, true); }
    void BM_CombSteadyBlock (benchmark::State& state)   { runCombBlock (state, false); }
}

BENCHMARK (BM_FilterCircuitBaseline)->Apply (circuitArguments);
BENCHMARK (BM_FilterCircuit)->Apply (circuitArguments);
BENCHMARK (BM_CombSteadyBlock);
BENCHMARK (BM_CombRetuneBlock);

MORVEL_BENCHMARK_RATIO (BM_FilterCircuit, BM_FilterCircuitBaseline);
MORVEL_BENCHMARK_RATIO (BM_CombRetuneBlock, BM_CombSteadyBlock);
