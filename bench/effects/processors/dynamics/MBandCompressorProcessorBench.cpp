// The multiband compressor per 512-sample stereo block at 48 kHz, against the work its bands do
// alone: three compressors, each running its whole processing frame on its own copy of the same
// block. The ratio is the price of the three-band split, the per-band mixes, the look-ahead
// alignment and the sum. The counter "budget" is the share of the block's real-time duration.

#include <benchmark/benchmark.h>

#include "effects/processors/dynamics/MBandCompressorProcessor.h"
#include "support/ProcessorBlocks.h"
#include "support/RatioReport.h"

#include <array>

namespace
{
    constexpr double rate = 48000.0;

    void setBand (CompressorProcessor& band)
    {
        band.loadDefaultPresetOnPrepare = false;
        band.params[CompressorProcessor::thresholdIndex]->setPlainValue (-30.0f);
        band.params[CompressorProcessor::lookaheadIndex]->setPlainValue (5.0f);
    }

    void BM_MBandCompressorProcess (benchmark::State& state)
    {
        MBandCompressorProcessor processor;
        processor.loadDefaultPresetOnPrepare = false;

        for (auto* band : { &processor.loBand, &processor.midBand, &processor.hiBand })
            setBand (*band);

        processor.params[MBandCompressorProcessor::midMixIndex]->setPlainValue (50.0f);
        processor.prepareToPlay (rate, (int) state.range (0));
        runProcessorBlocks (state, processor, rate, BlockStage::processHook);
    }

    void BM_ThreeCompressorsBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);
        juce::MidiBuffer midi;
        std::array<CompressorProcessor, 3> bands;

        for (auto& band : bands)
        {
            setBand (band);
            band.prepareToPlay (rate, n);
        }

        for (auto _ : state)
        {
            for (auto& band : bands)
            {
                for (int c = 0; c < 2; ++c)
                    work.copyFrom (c, 0, source, c, 0, n);

                band.processBlock (work, midi);
                benchmark::DoNotOptimize (work.getReadPointer (0));
            }

            benchmark::ClobberMemory();
        }

        reportBlockBudget (state, n, rate);
    }
}

BENCHMARK (BM_MBandCompressorProcess)->Arg (512);
BENCHMARK (BM_ThreeCompressorsBaseline)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_MBandCompressorProcess, BM_ThreeCompressorsBaseline);
MORVEL_BENCHMARK_RATIO (BM_MBandCompressorProcess, BM_StereoCopyBaseline);
