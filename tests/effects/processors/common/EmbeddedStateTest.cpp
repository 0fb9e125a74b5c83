#include "effects/processors/distortion/BrascaProcessor.h"

#include "framework/state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    using P = BrascaProcessor;
    using C = CompressorProcessor;

    /** Calls processBlock on the processor from a thread of its own, block after block, until
        it is destroyed: the audio of a host that keeps playing while the user loads states.
    */
    class PlayingThread
    {
    public:
        explicit PlayingThread (InternalPlugin& p) : thread ([this, &p] { play (p); }) {}

        ~PlayingThread()
        {
            stop = true;
            thread.join();
        }

        int blocksPlayed() const noexcept   { return blocks.load(); }

    private:
        void play (InternalPlugin& p)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            for (int n = 0; ! stop.load(); ++n)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) (n * 256 + i)));

                p.processBlock (buffer, midi);
                ++blocks;
                std::this_thread::yield();
            }
        }

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

    /** A chunk of an owner whose embedded compressor and graphic EQ differ from their defaults,
        in their parameters and in the compressor's extra state.
    */
    juce::MemoryBlock ownerChunk (int variant)
    {
        P source;
        source.loadDefaultPresetOnPrepare = false;
        source.params[P::useLimiterIndex]->setPlainValue ((float) (variant % 2));
        source.params[P::firstBandIndex + 3]->setPlainValue (variant == 0 ? -6.0f : 4.5f);
        source.compressor.params[C::ratioIndex]->setPlainValue (variant == 0 ? 0.8f : 0.3f);
        source.compressor.setCompressorMode (variant == 0 ? C::expandDown : C::compressUp);
        source.compressor.useMidSideMode = variant == 0;
        return chunkOf (source);
    }
}

//==============================================================================
// An owner's load ends only when its embedded processors have applied their states too, so a
// save at any moment after a load (even at once, before the load has run) gives the state
// loaded, while the owner keeps playing.
TEST (EmbeddedState, ASaveAfterAnOwnersLoadGivesTheLoadedStateWhileItPlays)
{
    AppDataFolders folders;
    const std::array<juce::MemoryBlock, 2> chunks { ownerChunk (0), ownerChunk (1) };
    const std::array<int, 2> modes { C::expandDown, C::compressUp };
    ASSERT_NE (chunks[0], chunks[1]);

    P target;
    target.loadDefaultPresetOnPrepare = false;
    target.enabledParam.setPlainValue (1.0f);
    target.prepareToPlay (48000.0, 256);

    {
        PlayingThread audio (target);

        for (int round = 0; round < 30; ++round)
        {
            const auto variant = round % 2;
            const auto& chunk = chunks[(size_t) variant];
            target.setStateInformation (chunk.getData(), (int) chunk.getSize());
            EXPECT_EQ (chunkOf (target), chunk) << round;

            ASSERT_TRUE (waitUntilLoaded (target, 20000)) << round;
            EXPECT_FALSE (target.compressor.stateLoadPending.load()) << round;
            EXPECT_FALSE (target.graphicEQ.stateLoadPending.load()) << round;
            EXPECT_EQ (target.compressor.compressorMode.load(), modes[(size_t) variant]) << round;
            EXPECT_EQ (target.compressor.useMidSideMode.load(), variant == 0) << round;
            EXPECT_EQ (chunkOf (target), chunk) << round;
        }

        EXPECT_GT (audio.blocksPlayed(), 0);
    }
}
