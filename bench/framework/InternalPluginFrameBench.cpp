// Cost of the block frame around an empty processInternal, against a plain copy of the same
// buffer; and of a channel strip against a plain multiply.

#include <benchmark/benchmark.h>

#include "framework/AudioNode.h"
#include "framework/InternalPlugin.h"
#include "framework/MySharedData.h"
#include "support/RatioReport.h"

namespace
{
    // A plugin whose own processing is empty, so that timing processBlock through runFrame
    // measures just the frame around it, once as master and once not. The loop in runFrame makes
    // the same stereo copy as BM_BufferCopyBaseline, so whatever exceeds a ratio of 1 is the
    // frame's cost. The second pair has no such copy: the strip and the plain multiply both work
    // repeatedly in place on one buffer.
    class EmptyProcessor final : public InternalPlugin
    {
    public:
        explicit EmptyProcessor (bool master)
            : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                               .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
        {
            // Both settings are made in the constructor, so they hold before runFrame calls
            // prepareToPlay.
            loadDefaultPresetOnPrepare = false;

            if (master)
                setAsMasterProcessor (true);
        }

        void prepareToProcess (double, int) override {}
        void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::Component* createProcessorUI() override { return nullptr; }
    };

    juce::AudioBuffer<float> makeSignal (int samples)
    {
        juce::AudioBuffer<float> buffer (2, samples);

        // A sine of amplitude 0.5 with the second channel one sample ahead, so the channels are
        // neither silent nor identical.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) (i + c)));

        return buffer;
    }

    void BM_BufferCopyBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        const auto source = makeSignal (n);
        juce::AudioBuffer<float> dest (2, n);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                dest.copyFrom (c, 0, source, c, 0, n);

            benchmark::DoNotOptimize (dest.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    void runFrame (benchmark::State& state, bool master)
    {
        const auto n = (int) state.range (0);
        const auto source = makeSignal (n);
        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;

        EmptyProcessor processor (master);
        processor.prepareToPlay (44100.0, n);

        // At 44.1 kHz, 100 blocks are about 145 ms for n = 64 and 1.16 s for n = 512.
        for (int i = 0; i < 100; ++i)   // past the fade-in
            processor.processBlock (buffer, midi);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, source, c, 0, n);

            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }

    void BM_FrameNonMaster (benchmark::State& state)     { runFrame (state, false); }
    void BM_FrameMaster (benchmark::State& state)        { runFrame (state, true); }

    //==============================================================================
    void BM_MultiplyBaseline (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        auto buffer = makeSignal (n);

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
        auto buffer = makeSignal (n);

        auto shared = MySharedData::getInstance();
        // The rate and block size are published in the shared data before the node is created and
        // prepared; the size matches the buffer that process receives.
        shared->setProcessingSpec (48000.0, n);

        AudioNode node ("bench");
        node.prepare (48000.0);
        // The returned peak is ignored: the call is made for its side effect.
        node.getPeak (0);                 // meters on
        auto queue = node.getMeterQueue (0);
        node.volume.setPlainValue (-0.01f);

        for (auto _ : state)
        {
            node.process (buffer);
            float drained[256];
            // Draining on each iteration keeps the queue from filling up, so the strip goes on
            // delivering meter data as it would with a reader attached. The limit of 256 protects
            // the local array; if more is ready, the rest waits for the next iteration. This read
            // is part of the measured time.
            queue->read (drained, juce::jmin (256, queue->getNumReady()));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        // The shared data can outlive this function, so the spec is set back to zero for
        // benchmarks that run later in the same process.
        shared->setProcessingSpec (0.0, 0);
    }
}

BENCHMARK (BM_BufferCopyBaseline)->Arg (64)->Arg (512);
BENCHMARK (BM_FrameNonMaster)->Arg (64)->Arg (512);
BENCHMARK (BM_FrameMaster)->Arg (64)->Arg (512);

BENCHMARK (BM_MultiplyBaseline)->Arg (512);
BENCHMARK (BM_AudioNodeProcess)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_FrameNonMaster, BM_BufferCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_FrameMaster, BM_BufferCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_AudioNodeProcess, BM_MultiplyBaseline);
