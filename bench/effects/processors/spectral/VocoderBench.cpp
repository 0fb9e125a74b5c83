// One hop of the pitch shifter (one forward and one inverse N-point transform plus the per-bin
// analysis and synthesis) against the two bare transforms of juce::dsp::FFT on the same frame.

#include <benchmark/benchmark.h>

#include "effects/processors/spectral/Vocoder.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

#include <vector>

namespace
{
    void BM_VocoderHop (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (4 * n);

        FFTProcessor engine;
        engine.loadDefaultPresetOnPrepare = false;
        engine.prepareToPlay (44100.0, n);
        engine.setFFTSize (n);

        auto window = engine.getWindow();
        juce::FloatVectorOperations::multiply (window.getRawDataPointer(), 2.0f / 3.0f, n);

        Vocoder::ChannelState channel;
        channel.prepare (n);
        auto offset = 0;

        for (auto _ : state)
        {
            // The newest hop of a real signal, so every bin carries energy.
            std::copy_n (source.getReadPointer (0, offset), n, channel.inFrame.getRawDataPointer());
            offset = (offset + n / 4) % (3 * n);

            Vocoder::processHop (channel, engine, window.getRawDataPointer(), 1.3348398f);
            benchmark::DoNotOptimize (channel.outputHop.getRawDataPointer());
            benchmark::ClobberMemory();
        }
    }

    void BM_VocoderTransformBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (4 * n);
        juce::dsp::FFT fft (juce::roundToInt (std::log2 ((double) n)));
        std::vector<float> work (2 * (size_t) n);
        auto offset = 0;

        for (auto _ : state)
        {
            std::copy_n (source.getReadPointer (0, offset), n, work.begin());
            offset = (offset + n / 4) % (3 * n);

            fft.performRealOnlyForwardTransform (work.data(), true);
            fft.performRealOnlyInverseTransform (work.data());
            benchmark::DoNotOptimize (work.data());
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_VocoderHop)->Arg (512)->Arg (4096);
BENCHMARK (BM_VocoderTransformBaseline)->Arg (512)->Arg (4096);

MORVEL_BENCHMARK_RATIO (BM_VocoderHop, BM_VocoderTransformBaseline);
