// Cost of the analog-style filter circuits, each against the clean cascade (LinearSVF) at the
// same slope on the same stereo 512-sample block: two instances, as CreativeFilter runs them.
// Argument 0: steady knobs (one processBlock call per channel); argument 1: the cutoff moves
// every sample (setParameters and processSample per sample, as under modulation).

#include <benchmark/benchmark.h>

#include "dsp/filters/FilterTopologyFactory.h"
#include "support/RatioReport.h"

#include <vector>

namespace
{
    // One block of 512 samples at 48 kHz stands for about 10.67 ms of audio.
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;

    // Builds a fresh pair of circuits for each run, then filters the same noise block once per
    // iteration. The circuits are not reset between iterations, so their state carries over from
    // one block to the next. The baseline goes through this same function, which keeps the copying
    // and loop overhead equal on both sides of a ratio.
    void runCircuit (benchmark::State& state, int index, float slope)
    {
        // Flushes denormal floats to zero while the run lasts, since a decaying filter tail could
        // otherwise slow the arithmetic and distort the timing.
        const juce::ScopedNoDenormals noDenormals;
        const auto modulated = state.range (0) != 0;
        auto left = createFilterTopology (index);
        auto right = createFilterTopology (index);
        right->setChannel (1.0f);

        // Each instance handles one channel, hence the channel count of 1. The parameters set here
        // are the only ones the steady run ever gets; the modulated run replaces the cutoff from
        // its first sample.
        for (auto* circuit : { left.get(), right.get() })
        {
            circuit->prepare ({ rate, blockSize, 1 });
            circuit->setFilterMode (1);
            circuit->restartControlCounter();
            circuit->setParameters (1000.0f, 2.0f, 25.0f, slope);
        }

        // The fixed seed gives every circuit identical noise, within plus or minus 0.5.
        juce::Random random (2);
        std::vector<float> input (blockSize), sweep (blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            input[(size_t) i] = random.nextFloat() - 0.5f;
            // Rises in equal steps from 500 Hz: sample 256 gets 2250 Hz and sample 511 about 3993
            // Hz, so 4000 is never reached. The next block drops back to 500.
            sweep[(size_t) i] = 500.0f + 3500.0f * (float) i / (float) blockSize;
        }

        std::vector<float> l (blockSize), r (blockSize);

        for (auto _ : state)
        {
            // Filtering is in place, so the input must be restored or each iteration would filter
            // the previous output. The sizes match, so the assignment copies without allocating.
            l = input;
            r = input;

            if (modulated)
            {
                for (size_t i = 0; i < (size_t) blockSize; ++i)
                {
                    left->setParameters (sweep[i], 2.0f, 25.0f, slope);
                    right->setParameters (sweep[i], 2.0f, 25.0f, slope);
                    l[i] = left->processSample (l[i]);
                    r[i] = right->processSample (r[i]);
                }
            }
            else
            {
                left->processBlock (l.data(), blockSize);
                right->processBlock (r.data(), blockSize);
            }

            // Makes the filtered samples count as used, so that the compiler cannot drop the work.
            benchmark::DoNotOptimize (l.data());
            benchmark::DoNotOptimize (r.data());
            benchmark::ClobberMemory();
        }
    }

    // These values go straight to createFilterTopology, so they must follow its numbering; a
    // mismatch would time a different circuit under the old name.
    enum Index { saturatedSVF = 1, saturatedStageSVF = 2, oberheim = 4, korg35 = 5, sallenKey = 7,
                 ladder = 11, modernLadder = 12, linearSVF = 13 };

    void BM_LinearSVFAt24 (benchmark::State& s)          { runCircuit (s, linearSVF, 24.0f); }
    void BM_LinearSVFAt96 (benchmark::State& s)          { runCircuit (s, linearSVF, 96.0f); }
    void BM_SaturatedSVFAt24 (benchmark::State& s)       { runCircuit (s, saturatedSVF, 24.0f); }
    void BM_SaturatedSVFAt96 (benchmark::State& s)       { runCircuit (s, saturatedSVF, 96.0f); }
    void BM_SaturatedStageSVFAt24 (benchmark::State& s)  { runCircuit (s, saturatedStageSVF, 24.0f); }
    void BM_SaturatedStageSVFAt96 (benchmark::State& s)  { runCircuit (s, saturatedStageSVF, 96.0f); }
    void BM_OberheimAt24 (benchmark::State& s)           { runCircuit (s, oberheim, 24.0f); }
    void BM_OberheimAt96 (benchmark::State& s)           { runCircuit (s, oberheim, 96.0f); }
    void BM_Korg35At24 (benchmark::State& s)             { runCircuit (s, korg35, 24.0f); }
    void BM_SallenKeyAt24 (benchmark::State& s)          { runCircuit (s, sallenKey, 24.0f); }
    void BM_LadderAt24 (benchmark::State& s)             { runCircuit (s, ladder, 24.0f); }
    void BM_ModernLadderAt24 (benchmark::State& s)       { runCircuit (s, modernLadder, 24.0f); }
}

BENCHMARK (BM_LinearSVFAt24)->Arg (0)->Arg (1);
BENCHMARK (BM_LinearSVFAt96)->Arg (0)->Arg (1);
BENCHMARK (BM_SaturatedSVFAt24)->Arg (0)->Arg (1);
BENCHMARK (BM_SaturatedSVFAt96)->Arg (0)->Arg (1);
BENCHMARK (BM_SaturatedStageSVFAt24)->Arg (0)->Arg (1);
BENCHMARK (BM_SaturatedStageSVFAt96)->Arg (0)->Arg (1);
BENCHMARK (BM_OberheimAt24)->Arg (0)->Arg (1);
BENCHMARK (BM_OberheimAt96)->Arg (0)->Arg (1);
BENCHMARK (BM_Korg35At24)->Arg (0)->Arg (1);
BENCHMARK (BM_SallenKeyAt24)->Arg (0)->Arg (1);
BENCHMARK (BM_LadderAt24)->Arg (0)->Arg (1);
BENCHMARK (BM_ModernLadderAt24)->Arg (0)->Arg (1);

// Each pair keeps the slope equal on both sides, so a ratio shows the cost of the circuit and not
// of extra slope.
MORVEL_BENCHMARK_RATIO (BM_SaturatedSVFAt24, BM_LinearSVFAt24);
MORVEL_BENCHMARK_RATIO (BM_SaturatedSVFAt96, BM_LinearSVFAt96);
MORVEL_BENCHMARK_RATIO (BM_SaturatedStageSVFAt24, BM_LinearSVFAt24);
MORVEL_BENCHMARK_RATIO (BM_SaturatedStageSVFAt96, BM_LinearSVFAt96);
MORVEL_BENCHMARK_RATIO (BM_OberheimAt24, BM_LinearSVFAt24);
MORVEL_BENCHMARK_RATIO (BM_OberheimAt96, BM_LinearSVFAt96);
MORVEL_BENCHMARK_RATIO (BM_Korg35At24, BM_LinearSVFAt24);
MORVEL_BENCHMARK_RATIO (BM_SallenKeyAt24, BM_LinearSVFAt24);
MORVEL_BENCHMARK_RATIO (BM_LadderAt24, BM_LinearSVFAt24);
MORVEL_BENCHMARK_RATIO (BM_ModernLadderAt24, BM_LinearSVFAt24);
