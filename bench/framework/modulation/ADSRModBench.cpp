// The envelope on an effect's buffer: one display value per block (applyToBuffer) against one
// per sample (advance (1) for each sample, each trying the lock and writing the display queue),
// and against a plain gain multiply.

#include <benchmark/benchmark.h>

#include "framework/modulation/ADSRMod.h"
#include "support/RatioReport.h"

namespace
{
    // Called before timing starts. Neither benchmark sends a note-off afterwards, so both time an
    // envelope whose note stays held.
    void startSustainedEnvelope (ADSRMod& env)
    {
        env.setSampleRate (48000);
        env.release->setPlainValue (5000.0f);
        env.noteOn (true);
    }

    void BM_ADSRApplyToBuffer (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        ADSRMod env;
        startSustainedEnvelope (env);
        juce::AudioBuffer<float> buffer (2, n);

        for (auto _ : state)
        {
            // The buffer is refilled in each pass because the envelope multiplies it in place.
            // Without this, repeated gains would shrink the samples further from one pass to the
            // next.
            buffer.clear();
            buffer.setSample (0, 0, 1.0f);
            env.applyToBuffer (buffer);
            env.displayFifo->read (nullptr, 0);
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * n);
    }

    void BM_ADSRPushPerSample (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        ADSRMod env;
        startSustainedEnvelope (env);
        juce::AudioBuffer<float> buffer (2, n);
        std::vector<float> drained (128);

        for (auto _ : state)
        {
            buffer.clear();
            buffer.setSample (0, 0, 1.0f);

            for (int i = 0; i < n; ++i)
            {
                const auto v = env.advance (1);

                for (int ch = 0; ch < 2; ++ch)
                    buffer.getWritePointer (ch)[i] *= v;

                // Drains the display queue as an editor would, so that it does not keep filling
                // during the run. 65 waiting values trigger a read of 64 and leave 1 behind; the
                // 128 floats in drained are more than one read needs.
                if (env.displayFifo->getNumReady() > 64)
                    env.displayFifo->read (drained.data(), 64);
            }

            benchmark::ClobberMemory();
        }

        // Items are sample frames, not channel samples: n = 512 counts 512 per pass although two
        // channels are multiplied.
        state.SetItemsProcessed ((int64_t) state.iterations() * n);
    }

    void BM_GainMultiplyBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        juce::AudioBuffer<float> buffer (2, n);

        for (auto _ : state)
        {
            buffer.clear();
            // JUCE marks a buffer as silent in clear() and skips gain operations while that mark
            // is set. Writing one sample removes the mark, so the ramp really runs over both
            // channels.
            buffer.setSample (0, 0, 1.0f);
            buffer.applyGainRamp (0, n, 0.2f, 0.8f);
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * n);
    }
}

BENCHMARK (BM_ADSRApplyToBuffer)->Arg (64)->Arg (512);
BENCHMARK (BM_ADSRPushPerSample)->Arg (64)->Arg (512);
BENCHMARK (BM_GainMultiplyBaseline)->Arg (64)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_ADSRApplyToBuffer, BM_ADSRPushPerSample);
MORVEL_BENCHMARK_RATIO (BM_ADSRApplyToBuffer, BM_GainMultiplyBaseline);
