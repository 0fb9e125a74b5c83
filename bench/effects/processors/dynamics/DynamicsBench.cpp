// The compressor and the overdrive per 512-sample stereo block at 48 kHz, against a plain stereo
// copy and against the bare work their hot loops do on the same data: one log10 and one exp2 per
// sample and channel for the compressor's detector, four 4x oversamplers (up and down, unshaped)
// for the overdrive's harmonic generators.

#include <benchmark/benchmark.h>

#include "effects/processors/distortion/OverdriveProcessor.h"
#include "effects/processors/dynamics/CompressorProcessor.h"
#include "support/ProcessorBlocks.h"
#include "support/RatioReport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    // Times the compressor and the overdrive through runProcessorBlocks, after each has had its
    // parameters set and been prepared at this rate. The two baselines need no rate and run their
    // own loops, one computing a gain sample by sample, the other passing the block up and down
    // through JUCE oversamplers. In all four, range (0) is the block length.
    constexpr double rate = 48000.0;

    /** Arg 1: with the detector EQ. */
    void BM_CompressorProcess (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        CompressorProcessor compressor;
        compressor.loadDefaultPresetOnPrepare = false;
        compressor.params[CompressorProcessor::enableEQIndex]->setPlainValue (state.range (1) != 0 ? 1.0f : 0.0f);
        compressor.params[CompressorProcessor::lookaheadIndex]->setPlainValue (5.0f);
        compressor.prepareToPlay (rate, n);
        runProcessorBlocks (state, compressor, rate, BlockStage::processHook);
    }

    void BM_CompressorMathBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        std::vector<float> out ((size_t) n);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
            {
                const auto* x = source.getReadPointer (c);

                // The factor 0.1660964 is log2 (10) / 20, so the line takes a level in decibels to
                // the reciprocal of the input: |x| = 0.5 is about -6.02 dB, the exponent is about
                // 1 and the result about 2. The added 1.0e-5f keeps log10 finite for a zero
                // sample.
                for (int i = 0; i < n; ++i)
                    out[(size_t) i] = std::exp2 (-0.1660964f * 20.0f * std::log10 (std::abs (x[i]) + 1.0e-5f));

                // Both channels write to the same vector, so the result is exposed after each one;
                // otherwise the compiler could drop the first pass as overwritten.
                benchmark::DoNotOptimize (out.data());
            }

            benchmark::ClobberMemory();
        }
    }

    void BM_OverdriveProcess (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        OverdriveProcessor overdrive;
        overdrive.loadDefaultPresetOnPrepare = false;
        overdrive.enabledParam.setPlainValue (1.0f);

        for (int s = 0; s < OverdriveProcessor::numShapers; ++s)
            overdrive.params[OverdriveProcessor::distBIndex + s]->setPlainValue (0.5f);

        overdrive.prepareToPlay (rate, n);
        runProcessorBlocks (state, overdrive, rate, BlockStage::processHook);
    }

    void BM_FourOversamplersBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);
        std::vector<std::unique_ptr<juce::dsp::Oversampling<float>>> oversamplers;

        for (int s = 0; s < 4; ++s)
        {
            // The first 2 is the channel count, the second the number of doubling stages: 2^2 = 4,
            // so 512 samples become 2048.
            oversamplers.push_back (std::make_unique<juce::dsp::Oversampling<float>> (
                2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false));
            // Allocates for blocks of up to n samples, which has to happen before
            // processSamplesUp.
            oversamplers.back()->initProcessing ((size_t) n);
        }

        for (auto _ : state)
        {
            for (auto& o : oversamplers)
            {
                // processSamplesDown overwrites work, so each oversampler needs a new copy to get
                // the same input.
                for (int c = 0; c < 2; ++c)
                    work.copyFrom (c, 0, source, c, 0, n);

                juce::dsp::AudioBlock<float> block (work);
                auto up = o->processSamplesUp (block);
                benchmark::DoNotOptimize (up.getChannelPointer (0));
                o->processSamplesDown (block);
            }

            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_CompressorProcess)->Args ({ 512, 0 })->Args ({ 512, 1 });
// The second argument is not read here; it gives each compressor run a counterpart with equal
// arguments.
BENCHMARK (BM_CompressorMathBaseline)->Args ({ 512, 0 })->Args ({ 512, 1 });
BENCHMARK (BM_OverdriveProcess)->Arg (512);
BENCHMARK (BM_FourOversamplersBaseline)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_CompressorProcess, BM_CompressorMathBaseline);
MORVEL_BENCHMARK_RATIO (BM_OverdriveProcess, BM_FourOversamplersBaseline);
MORVEL_BENCHMARK_RATIO (BM_OverdriveProcess, BM_StereoCopyBaseline);
