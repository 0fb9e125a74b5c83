// The band dynamics processor per 512-sample stereo block (six crossover sections, detector,
// table lookups, gains), with crossover coefficients recomputed only while the crossovers glide,
// against recomputing them (six tangents) at every sample. The share of the real-time budget
// (the block's duration at 44.1 kHz) is reported as the counter "budget".

#include <benchmark/benchmark.h>

#include "effects/processors/vorlane/VorlaneAP.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

namespace
{
    void runVorlane (benchmark::State& state, bool everySample)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);
        juce::MidiBuffer midi;

        VorlaneAP vorlane;
        vorlane.loadDefaultPresetOnPrepare = false;
        vorlane.recomputeCrossoversEverySample = everySample;
        vorlane.params[VorlaneAP::loCrossoverIndex]->setPlainValue (200.0f);
        vorlane.params[VorlaneAP::hiCrossoverIndex]->setPlainValue (4000.0f);
        vorlane.prepareToPlay (44100.0, n);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, n);

            vorlane.processInternal (work, midi);
            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        state.counters["budget"] = benchmark::Counter ((double) state.iterations() * n / 44100.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_VorlaneProcess (benchmark::State& state)                   { runVorlane (state, false); }
    void BM_VorlaneCoefficientsEverySample (benchmark::State& state)   { runVorlane (state, true); }
}

BENCHMARK (BM_VorlaneProcess)->Arg (512);
BENCHMARK (BM_VorlaneCoefficientsEverySample)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_VorlaneProcess, BM_VorlaneCoefficientsEverySample);
MORVEL_BENCHMARK_RATIO (BM_VorlaneProcess, BM_StereoCopyBaseline);
