// The modulation effects and the bit crusher per stereo block, through their whole frame, against
// a plain stereo copy of the same block; and the chorus with its taps racing (fastest rate, full
// depth: the readers filter every ring sample they pass) against the chorus at its defaults.

#include <benchmark/benchmark.h>

#include "effects/processors/distortion/BitCrusherProcessor.h"
#include "effects/processors/modulation/ChorusProcessor.h"
#include "effects/processors/modulation/FlangerProcessor.h"
#include "effects/processors/modulation/RingModProcessor.h"
#include "effects/processors/modulation/TremoloProcessor.h"
#include "effects/processors/modulation/VibratoProcessor.h"
#include "framework/state/MySharedData.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

#include <functional>

namespace
{
    // Builds one effect, applies the optional configure callback, prepares the effect, runs it
    // into its steady state and then times processBlock on a freshly restored stereo block. The
    // BM_ functions below differ only in the Processor type and the callback they pass; without a
    // callback the effect keeps the parameter values it was constructed with. Order matters: the
    // tempo is set on the shared play head before the effect exists, and configure comes before
    // prepareToPlay, so preparation already sees the chosen settings.
    template <typename Processor>
    void runEffect (benchmark::State& state, const std::function<void (Processor&)>& configure = {})
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> work (2, n);
        juce::MidiBuffer midi;

        MySharedData::getInstance()->playHead.setBpm (120.0f);
        Processor effect;
        effect.loadDefaultPresetOnPrepare = false;

        // The default argument is an empty std::function, and calling that would throw.
        if (configure)
            configure (effect);

        effect.prepareToPlay (48000.0, n);

        // Past the frame's 50 ms fade-in: the steady state.
        for (int i = 0; i < 20 + 4800 / n; ++i)
        {
            // For n = 512 the loop makes 20 + 9 = 29 passes, 14848 samples or about 309 ms, well
            // past the 2400 samples of the fade. The block is restored on each pass because
            // processBlock works in place and would otherwise be fed its own output.
            work.makeCopyOf (source, true);
            effect.processBlock (work, midi);
        }

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, n);

            effect.processBlock (work, midi);
            benchmark::DoNotOptimize (work.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    void BM_VibratoProcess (benchmark::State& s)     { runEffect<VibratoProcessor> (s); }
    void BM_ChorusProcess (benchmark::State& s)      { runEffect<ChorusProcessor> (s); }
    void BM_FlangerProcess (benchmark::State& s)     { runEffect<FlangerProcessor> (s); }
    void BM_TremoloProcess (benchmark::State& s)     { runEffect<TremoloProcessor> (s); }
    void BM_BitCrusherProcess (benchmark::State& s)  { runEffect<BitCrusherProcessor> (s); }

    void BM_RingModProcess (benchmark::State& s)
    {
        runEffect<RingModProcessor> (s, [] (RingModProcessor& r)
        {
            // With both switches at 1 the measurement includes the ring modulator's flanger and
            // chorus parts, whatever their defaults are.
            for (auto index : { RingModProcessor::flangerEnableIndex, RingModProcessor::chorusEnableIndex })
                r.params[index]->setPlainValue (1.0f);
        });
    }

    void BM_ChorusFastSweep (benchmark::State& s)
    {
        runEffect<ChorusProcessor> (s, [] (ChorusProcessor& c)
        {
            // At the 120 BPM set in runEffect a 4/4 bar lasts 2 s, so 1/8 bar is 0.25 s or 12000
            // samples: one sweep spans about 23 blocks of 512.
            c.params[ChorusProcessor::freqIndex]->setNormalisedValue (0.0f, false, 0.0f);   // 1/8 bar
            c.params[ChorusProcessor::depthIndex]->setPlainValue (100.0f);
            c.params[ChorusProcessor::delayIndex]->setPlainValue (40.0f);
            c.params[ChorusProcessor::stereoIndex]->setPlainValue (1.0f);
        });
    }
}

BENCHMARK (BM_VibratoProcess)->Arg (512);
BENCHMARK (BM_ChorusProcess)->Arg (512);
BENCHMARK (BM_ChorusFastSweep)->Arg (512);
BENCHMARK (BM_FlangerProcess)->Arg (512);
BENCHMARK (BM_TremoloProcess)->Arg (512);
BENCHMARK (BM_RingModProcess)->Arg (512);
BENCHMARK (BM_BitCrusherProcess)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_VibratoProcess, BM_StereoCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_ChorusProcess, BM_StereoCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_ChorusFastSweep, BM_StereoCopyBaseline);
// Both sides go through runEffect with 512 samples, so copy and frame cost the same and the
// difference comes from the four parameters set in BM_ChorusFastSweep.
MORVEL_BENCHMARK_RATIO (BM_ChorusFastSweep, BM_ChorusProcess);
MORVEL_BENCHMARK_RATIO (BM_FlangerProcess, BM_StereoCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_TremoloProcess, BM_StereoCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_RingModProcess, BM_StereoCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_BitCrusherProcess, BM_StereoCopyBaseline);
