// The saturating graphic EQ per 512-sample stereo block at 48 kHz with both its saturator and its
// low-pass on, against its graphic equaliser alone (the same 31-band frame on the same block):
// the ratio is the price of the copies, one tanh and the clipper per sample, and one biquad per
// sample and channel. The counter "budget" is the share of the block's real-time duration.

#include <benchmark/benchmark.h>

#include "effects/processors/distortion/BrascaProcessor.h"
#include "support/ProcessorBlocks.h"
#include "support/RatioReport.h"

namespace
{
    constexpr double rate = 48000.0;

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
        brasca.prepareToPlay (rate, (int) state.range (0));
        runProcessorBlocks (state, brasca, rate, BlockStage::processHook);
    }

    void BM_GraphicEQBaseline (benchmark::State& state)
    {
        GraphicEQProcessor eq (BrascaProcessor::numBands);
        eq.loadDefaultPresetOnPrepare = false;
        setBands (eq.params, GraphicEQProcessor::firstBandIndex);
        eq.prepareToPlay (rate, (int) state.range (0));
        runProcessorBlocks (state, eq, rate, BlockStage::wholeFrame);
    }
}

BENCHMARK (BM_BrascaProcess)->Arg (512);
BENCHMARK (BM_GraphicEQBaseline)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_BrascaProcess, BM_GraphicEQBaseline);
MORVEL_BENCHMARK_RATIO (BM_BrascaProcess, BM_StereoCopyBaseline);
