// The spectrum tap: its audio-thread push per block against a plain stereo copy, and a reader's
// getMagnitudes at N = 8192 against the bare forward transform of the same size.

#include <benchmark/benchmark.h>

#include "effects/processors/analysis/FFTProcessor.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

#include <cstring>
#include <vector>

namespace
{
    void BM_FFTProcessorPush (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto block = makeStereoSignal (n);
        auto work = block;
        juce::MidiBuffer midi;

        FFTProcessor tap;
        tap.prepareToPlay (44100.0, n);

        for (auto _ : state)
        {
            tap.processInternal (work, midi);
            benchmark::ClobberMemory();

            // A display drains the queue now and then; keep it from filling (a full queue is cheaper).
            if (tap.getNumReady() > FFTProcessor::maxFFTSize)
            {
                state.PauseTiming();
                tap.getMagnitudes (64, true);
                state.ResumeTiming();
            }
        }
    }

    void BM_FFTForwardBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        juce::dsp::FFT fft (juce::roundToInt (std::log2 ((double) n)));
        const auto signal = makeStereoSignal (n);
        std::vector<float> work (2 * (size_t) n);

        for (auto _ : state)
        {
            std::memcpy (work.data(), signal.getReadPointer (0), sizeof (float) * (size_t) n);
            fft.performRealOnlyForwardTransform (work.data(), true);
            benchmark::DoNotOptimize (work.data());
            benchmark::ClobberMemory();
        }
    }

    void BM_FFTProcessorGetMagnitudes (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto block = makeStereoSignal (2048);
        auto work = block;
        juce::MidiBuffer midi;

        FFTProcessor tap;
        tap.prepareToPlay (44100.0, 2048);
        tap.setFFTSize (n);

        for (auto _ : state)
        {
            // An eighth of a frame of new samples, as the audio thread delivers them between reads.
            state.PauseTiming();
            tap.processInternal (work, midi);
            state.ResumeTiming();

            benchmark::DoNotOptimize (tap.getMagnitudes (256, true));
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_FFTProcessorPush)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (BM_FFTForwardBaseline)->Arg (8192);
BENCHMARK (BM_FFTProcessorGetMagnitudes)->Arg (8192);

MORVEL_BENCHMARK_RATIO (BM_FFTProcessorPush, BM_StereoCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_FFTProcessorGetMagnitudes, BM_FFTForwardBaseline);
