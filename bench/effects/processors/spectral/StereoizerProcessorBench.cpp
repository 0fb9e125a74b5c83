// The stereo widener per block, against a plain stereo copy and against its bare transforms (one
// forward and two inverse transforms of N points per hop) at the same block size.

#include <benchmark/benchmark.h>

#include "effects/processors/spectral/StereoizerProcessor.h"
#include "effects/processors/analysis/FFTProcessor.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

#include <vector>

namespace
{
    // Chooses the transform length for the baseline: the larger of the widener's minimum and the
    // power of two for the block size. The baseline must use the length and hop that the widener
    // uses, or the ratio compares different transforms. It carries a sample count from one
    // iteration to the next and transforms once per full hop, while the widener is simply fed one
    // block per iteration.
    int transformSizeFor (int blockSize)
    {
        return juce::jmax (StereoizerProcessor::minFFTSize, FFTProcessor::nextPowerOfTwo (blockSize));
    }

    void BM_StereoizerProcess (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);
        juce::MidiBuffer midi;

        StereoizerProcessor widener;
        widener.loadDefaultPresetOnPrepare = false;
        widener.prepareToPlay (44100.0, n);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, n);

            widener.processInternal (work, midi);
            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    void BM_StereoizerTransformBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto size = transformSizeFor (n);
        const auto hop = size / 4;
        // juce::dsp::FFT takes the order, not the length: 1024 points give 10. Rounding keeps a
        // logarithm just under a whole number from being cut to the order below.
        juce::dsp::FFT fft (juce::roundToInt (std::log2 ((double) size)));
        const auto source = makeStereoSignal (size);
        // The real-only transforms work in place and need twice as many floats as points.
        std::vector<float> forward (2 * (size_t) size), left (2 * (size_t) size), right (2 * (size_t) size);
        auto pending = 0;

        for (auto _ : state)
        {
            // With size 1024 the hop is 256: blocks of 64 transform on every fourth iteration,
            // blocks of 512 twice per iteration. The remainder stays in pending.
            for (pending += n; pending >= hop; pending -= hop)
            {
                std::copy_n (source.getReadPointer (0), size, forward.begin());
                fft.performRealOnlyForwardTransform (forward.data(), true);
                // Each inverse transform overwrites its input, so the one spectrum is copied for
                // both channels.
                std::copy (forward.begin(), forward.end(), left.begin());
                std::copy (forward.begin(), forward.end(), right.begin());
                fft.performRealOnlyInverseTransform (left.data());
                fft.performRealOnlyInverseTransform (right.data());
            }

            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_StereoizerProcess)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (BM_StereoizerTransformBaseline)->Arg (64)->Arg (512)->Arg (4096);

MORVEL_BENCHMARK_RATIO (BM_StereoizerProcess, BM_StereoCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_StereoizerProcess, BM_StereoizerTransformBaseline);
