// The baseline of the frame and chain benchmarks: a plain copy of a stereo buffer of the same size.

#include <benchmark/benchmark.h>

#include "support/StereoSignal.h"

namespace
{
    void BM_StereoCopyBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> dest (2, n);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                dest.copyFrom (c, 0, source, c, 0, n);

            benchmark::DoNotOptimize (dest.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_StereoCopyBaseline)->Arg (32)->Arg (64)->Arg (128)->Arg (512)->Arg (4096);
