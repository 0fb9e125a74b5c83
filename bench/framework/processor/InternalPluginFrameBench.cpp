// Cost of the block frame around an empty processInternal, against a plain copy of the same
// buffer; and of a channel strip against a plain multiply.

#include <benchmark/benchmark.h>

#include "framework/processor/AudioNode.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "support/RatioReport.h"
#include "support/StereoSignal.h"

namespace
{
    class EmptyProcessor final : public InternalPlugin
    {
    public:
        explicit EmptyProcessor (bool master)
            : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                               .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
        {
            loadDefaultPresetOnPrepare = false;

            if (master)
                setAsMasterProcessor (true);
        }

        void prepareToProcess (double, int) override {}
        void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::Component* createProcessorUI() override { return nullptr; }
    };



    void runFrame (benchmark::State& state, bool master)
    {
        const auto n = (int) state.range (0);
        const auto source = makeStereoSignal (n);
        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;

        EmptyProcessor processor (master);
        processor.prepareToPlay (44100.0, n);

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
            queue->read (drained, juce::jmin (256, queue->getNumReady()));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        shared->setProcessingSpec (0.0, 0);
    }
}

BENCHMARK (BM_FrameNonMaster)->Arg (64)->Arg (512);
BENCHMARK (BM_FrameMaster)->Arg (64)->Arg (512);

BENCHMARK (BM_MultiplyBaseline)->Arg (512);
BENCHMARK (BM_AudioNodeProcess)->Arg (512);

MORVEL_BENCHMARK_RATIO (BM_FrameNonMaster, BM_StereoCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_FrameMaster, BM_StereoCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_AudioNodeProcess, BM_MultiplyBaseline);
