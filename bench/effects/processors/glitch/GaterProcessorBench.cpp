// The chance gate per 512-sample stereo block at 48 kHz, with the transport moving so that a
// step decision is taken every few blocks, against the bare work of its strip on the same data: a
// gain ramp over both channels. The share of the real-time budget (the block's duration) is the
// counter "budget".

#include <benchmark/benchmark.h>

#include "effects/processors/glitch/GaterProcessor.h"
#include "framework/state/MySharedData.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

namespace
{
    constexpr double rate = 48000.0;

    void reportBudget (benchmark::State& state, int n)
    {
        state.counters["budget"] = benchmark::Counter ((double) state.iterations() * n / rate,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** A host transport at 120 BPM that the benchmark moves by a block at a time. */
    struct MovingTransport : juce::AudioPlayHead
    {
        MovingTransport()
        {
            position.setBpm (120.0);
            position.setIsPlaying (true);
        }

        juce::Optional<PositionInfo> getPosition() const override   { return position; }

        void moveBy (int samples)
        {
            samplesPlayed += samples;
            position.setPpqPosition ((double) samplesPlayed / rate * 2.0);
            MySharedData::getInstance()->playHead.syncFromHost (this);
        }

        PositionInfo position;
        juce::int64 samplesPlayed = 0;
    };

    void BM_GaterProcess (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);
        juce::MidiBuffer midi;
        MovingTransport transport;

        GaterProcessor gate;
        gate.loadDefaultPresetOnPrepare = false;

        for (int k = 0; k < ChanceSequence::numSteps; ++k)
            gate.sequence.setStep (k, 0.5f);

        gate.prepareToPlay (rate, n);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, n);

            gate.processInternal (work, midi);
            transport.moveBy (n);
            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        reportBudget (state, n);
    }

    void BM_GainRampBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);
        auto gain = 0.25f;

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, n);

            const auto next = gain < 0.5f ? gain + 0.01f : 0.25f;
            work.applyGainRamp (0, n, gain, next);
            gain = next;
            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        reportBudget (state, n);
    }
}

BENCHMARK (BM_GaterProcess)->Arg (512);
BENCHMARK (BM_GainRampBaseline)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_GaterProcess, BM_GainRampBaseline);
MORVEL_BENCHMARK_RATIO (BM_GaterProcess, BM_StereoCopyBaseline);
