// Per-sample cost of each modulation source's render at 512 and 8192 samples, against a baseline
// that writes the same number of values (a ramp) into a state's output; and the audio follower's
// processAudio against copying the same block with memcpy.

#include <benchmark/benchmark.h>

#include "framework/modulation/AudioMod.h"
#include "framework/modulation/CurveMod.h"
#include "framework/modulation/EnvFollMod.h"
#include "framework/modulation/SeqMod.h"
#include "framework/modulation/WaveGenMod.h"
#include "support/RatioReport.h"
#include "support/SineTable.h"
#include "support/StereoSignal.h"

#include <cstring>

namespace
{
    // Sets up one source with one state and times nothing but process(). Transport and position
    // are given once, before the loop, so successive blocks are rendered without a new position
    // from outside.
    template <typename Source>
    void renderSource (benchmark::State& state, const std::function<void (Source&)>& configure = {})
    {
        // Held in a local so that the manager lives until the source and its state are finished
        // with.
        const auto manager = managerWithSineTable();      // the LFO reads the sine's table
        const auto n = (int) state.range (0);
        typename Source::Ptr source (new Source());
        source->prepare (48000.0);
        source->setTransport (120.0, 4);
        source->setPosition (0.0, 4.0);

        // An empty std::function tests as false, and calling one would throw
        // std::bad_function_call, so the default argument has to be caught here.
        if (configure)
            configure (*source);

        AutoMod::ModState::Ptr modState (new AutoMod::ModState());
        // The state is added before the first process() call and removed after the last one; keep
        // the two calls paired. Only blockSize is set from here, so sizing the output is left to
        // the source.
        source->addState (modState.get());
        modState->inputLevel = 0.7f;
        modState->blockSize = n;

        for (auto _ : state)
        {
            source->process (*modState);
            benchmark::DoNotOptimize (modState->output.data());
            benchmark::ClobberMemory();
        }

        source->removeState (modState.get());
        state.SetItemsProcessed ((int64_t) state.iterations() * n);
    }

    // Needs neither a source nor a manager: it works on a bare state, so what remains is the cost
    // of sizing and filling its output.
    void BM_SourceRenderBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        AutoMod::ModState modState;
        // Lives outside the loop, so each block continues the ramp: 512 samples move it by about
        // 0.05.
        float phase = 0.0f;

        for (auto _ : state)
        {
            modState.setOutputLength (n);

            for (auto& v : modState.output)
                v = (phase += 0.0001f) > 1.0f ? (phase -= 2.0f) : phase;

            benchmark::DoNotOptimize (modState.output.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * n);
    }

    // None of these four wrappers passes a configure function, so each source runs with the
    // settings it has after construction and the shared set-up.
    void BM_WaveGenModRender (benchmark::State& state)    { renderSource<WaveGenMod> (state); }
    void BM_SeqModRender (benchmark::State& state)        { renderSource<SeqMod> (state); }
    void BM_EnvFollModRender (benchmark::State& state)    { renderSource<EnvFollMod> (state); }
    void BM_CurveModLoopRender (benchmark::State& state)  { renderSource<CurveMod> (state); }

    void BM_AudioModProcessAudio (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        AudioMod follower;
        // Both parameters are set before the loop, so the cost of changing them is not timed.
        follower.speed->setPlainValue (2.0f);
        follower.skew->setPlainValue (30.0f);
        const auto signal = makeStereoSignal (n);

        for (auto _ : state)
        {
            // The same block is fed in on each pass to one long-lived follower. The result is then
            // read through getFollower(), which keeps the compiler from treating the output as
            // unused.
            follower.processAudio (signal, 48000.0, 120.0, nullptr, nullptr, 0);
            benchmark::DoNotOptimize (follower.getFollower().output.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * n);
    }

    void BM_AudioModMemcpyBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto signal = makeStereoSignal (n);
        std::vector<float> out ((size_t) n);

        for (auto _ : state)
        {
            // Copies the first channel only, n floats: 512 samples are 2048 bytes. The follower is
            // handed the whole stereo buffer, so the ratio compares it with a single channel's
            // worth of copying.
            std::memcpy (out.data(), signal.getReadPointer (0), sizeof (float) * (size_t) n);
            benchmark::DoNotOptimize (out.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * n);
    }
}

BENCHMARK (BM_SourceRenderBaseline)->Arg (512)->Arg (8192);
BENCHMARK (BM_WaveGenModRender)->Arg (512)->Arg (8192);
BENCHMARK (BM_SeqModRender)->Arg (512)->Arg (8192);
BENCHMARK (BM_EnvFollModRender)->Arg (512)->Arg (8192);
BENCHMARK (BM_CurveModLoopRender)->Arg (512)->Arg (8192);
BENCHMARK (BM_AudioModProcessAudio)->Arg (512)->Arg (8192);
BENCHMARK (BM_AudioModMemcpyBaseline)->Arg (512)->Arg (8192);

MORVEL_BENCHMARK_RATIO (BM_WaveGenModRender, BM_SourceRenderBaseline);
MORVEL_BENCHMARK_RATIO (BM_SeqModRender, BM_SourceRenderBaseline);
MORVEL_BENCHMARK_RATIO (BM_EnvFollModRender, BM_SourceRenderBaseline);
MORVEL_BENCHMARK_RATIO (BM_CurveModLoopRender, BM_SourceRenderBaseline);
MORVEL_BENCHMARK_RATIO (BM_AudioModProcessAudio, BM_AudioModMemcpyBaseline);
