// The saturating graphic EQ per 512-sample stereo block at 48 kHz with both its saturator and its
// low-pass on, against its graphic equaliser alone (the same 31-band frame on the same block):
// the ratio is the price of the copies, one tanh and the clipper per sample, and one biquad per
// sample and channel. The counter "budget" is the share of the block's real-time duration.

#include <benchmark/benchmark.h>

#include "effects/processors/BrascaProcessor.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

namespace
{
    constexpr double rate = 48000.0;

    template <typename Processor>
    void runBlocks (benchmark::State& state, Processor& processor, bool wholeFrame)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);
        juce::MidiBuffer midi;
        processor.prepareToPlay (rate, n);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, n);

            if (wholeFrame)
                processor.processBlock (work, midi);
            else
                processor.processInternal (work, midi);

            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        state.counters["budget"] = benchmark::Counter ((double) state.iterations() * n / rate,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void setBands (const ObjectWithParamArray::ParamList& params, int first)
    {
        for (int b = 0; b < BrascaProcessor::numBands; ++b)
            params[first + b]->setPlainValue ((float) (b % 5) - 2.0f);
    }

    void BM_BrascaProcess (benchmark::State& state)
    {
        BrascaProcessor brasca;
        brasca.loadDefaultPresetOnPrepare = false;
        brasca.enabledParam.setPlainValue (1.0f);
        brasca.params[BrascaProcessor::useLimiterIndex]->setPlainValue (1.0f);
        setBands (brasca.params, BrascaProcessor::firstBandIndex);
        runBlocks (state, brasca, false);
    }

    void BM_GraphicEQBaseline (benchmark::State& state)
    {
        GraphicEQProcessor eq (BrascaProcessor::numBands);
        eq.loadDefaultPresetOnPrepare = false;
        setBands (eq.params, GraphicEQProcessor::firstBandIndex);
        runBlocks (state, eq, true);
    }
}

BENCHMARK (BM_BrascaProcess)->Arg (512);
BENCHMARK (BM_GraphicEQBaseline)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_BrascaProcess, BM_GraphicEQBaseline);
MORVEL_BENCHMARK_RATIO (BM_BrascaProcess, BM_StereoCopyBaseline);
