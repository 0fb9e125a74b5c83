#pragma once

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

/** The picture benchmarks' baseline: one iteration copies a w x h picture of 32-bit pixels with
    memcpy (one pixel of the source changes every time, so no copy can be skipped). A frame's
    drawing is reported as a ratio to it.
*/
inline void copyPictureFrames (benchmark::State& state, int w, int h)
{
    std::vector<juce::uint32> from ((size_t) (w * h), 0xff204060u), to ((size_t) (w * h));
    juce::uint32 k = 0;

    for (auto _ : state)
    {
        from[(size_t) (k++ % from.size())] = k;
        std::memcpy (to.data(), from.data(), from.size() * sizeof (juce::uint32));
        benchmark::DoNotOptimize (to.data());
        benchmark::ClobberMemory();
    }
}
