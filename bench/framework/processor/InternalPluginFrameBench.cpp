// Cost of the block frame around an empty processInternal, against a plain copy of the same
// buffer; and of a channel strip against a plain multiply. The master is measured at 96 kHz, where
// it does not oversample, and apart at 44.1 kHz, where its 2x oversampler runs, against that
// oversampler alone.

#include <benchmark/benchmark.h>

#include "framework/processor/AudioNode.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

namespace
{
    // Times one call of processBlock on a processor whose own processing does nothing, so what
    // remains is the work the base class does around it. The three frame benchmarks go through
    // runFrame and differ in the master flag and the sample rate. The other loops time a bare
    // oversampler, a plain multiply and one AudioNode. Objects are built and prepared before the
    // timed loop, and the ratio lines at the end set each measured function against its baseline.
    class EmptyProcessor final : public InternalPlugin
    {
    public:
        explicit EmptyProcessor (bool master)
            : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                               .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
        {
            // Cleared in the constructor because runFrame calls prepareToPlay straight afterwards.
            loadDefaultPresetOnPrepare = false;

            if (master)
                setAsMasterProcessor (true);
        }

        void prepareToProcess (double, int) override {}
        void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::Component* createProcessorUI() override { return nullptr; }
    };



    void runFrame (benchmark::State& state, bool master, double sampleRate = 48000.0)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;

        EmptyProcessor processor (master);
        processor.prepareToPlay (sampleRate, n);

        // The run-in is counted in blocks, so its length varies: 100 blocks of 64 samples at 96
        // kHz last about 67 ms, 100 blocks of 512 at 48 kHz about 1.07 s.
        for (int i = 0; i < 100; ++i)   // past the fade-in
            processor.processBlock (buffer, midi);

        for (auto _ : state)
        {
            // processBlock works in place, so the input is put back before each call. The copy
            // counts in the time, which is why a plain copy is the baseline.
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, source, c, 0, n);

            processor.processBlock (buffer, midi);
            // Marks the buffer's address as used; the clobber below then makes the compiler treat
            // the samples as read, so it can't drop the writes.
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    void BM_FrameNonMaster (benchmark::State& state)     { runFrame (state, false); }
    void BM_FrameMaster (benchmark::State& state)        { runFrame (state, true, 96000.0); }
    void BM_FrameMasterOversampled (benchmark::State& state)  { runFrame (state, true, 44100.0); }

    /** The master's oversampler alone (2x, polyphase IIR, up and down) on the same block. */
    void BM_Oversampler2xBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> buffer (2, n);
        // The second argument is an exponent: 1 means 2 to the power of 1, so 512 samples become
        // 1024 inside.
        juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversampler.initProcessing ((size_t) n);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, source, c, 0, n);

            // The block only points at buffer's samples, so processSamplesDown writes its result
            // back there. The upsampled audio stays inside the oversampler between the two calls,
            // so the returned block isn't needed.
            juce::dsp::AudioBlock<float> block (buffer);
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    //==============================================================================
    void BM_MultiplyBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        auto buffer = makeStereoSignal (n);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), 0.999f, n);

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    void BM_AudioNodeProcess (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        auto buffer = makeStereoSignal (n);

        auto shared = MySharedData::getInstance();
        shared->setProcessingSpec (48000.0, n);

        AudioNode node ("bench");
        node.prepare (48000.0);
        node.getPeak (0);                 // meters on
        auto queue = node.getMeterQueue (0);
        node.volume.setPlainValue (-0.01f);

        for (auto _ : state)
        {
            node.process (buffer);
            float drained[256];
            // Empties the queue as the node fills it, so that values don't pile up over the
            // iterations. One pass takes at most 256: with 300 ready, 44 wait for the next.
            queue->read (drained, juce::jmin (256, queue->getNumReady()));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        // Puts the shared spec back to zero, so that 48 kHz isn't left behind for a later
        // benchmark.
        shared->setProcessingSpec (0.0, 0);
    }
}

BENCHMARK (BM_FrameNonMaster)->Arg (64)->Arg (512);
BENCHMARK (BM_FrameMaster)->Arg (64)->Arg (512);
BENCHMARK (BM_FrameMasterOversampled)->Arg (64)->Arg (512);
BENCHMARK (BM_Oversampler2xBaseline)->Arg (64)->Arg (512);

BENCHMARK (BM_MultiplyBaseline)->Arg (512);
BENCHMARK (BM_AudioNodeProcess)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_FrameNonMaster, BM_StereoCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_FrameMaster, BM_StereoCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_FrameMasterOversampled, BM_Oversampler2xBaseline);
MORVEL_BENCHMARK_RATIO (BM_AudioNodeProcess, BM_MultiplyBaseline);
