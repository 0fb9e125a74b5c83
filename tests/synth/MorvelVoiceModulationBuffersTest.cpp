#include "synth/VoiceTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace voice_test;

namespace
{
    float largestOf (const ParameterValueObject& vo, int numSamples)
    {
        return juce::FloatVectorOperations::findMaximum (vo.voiceModBuffer.data(), numSamples)
             - juce::FloatVectorOperations::findMinimum (vo.voiceModBuffer.data(), numSamples);
    }

    float largestMagnitudeOf (const ParameterValueObject& vo)
    {
        auto largest = 0.0f;

        for (auto x : vo.voiceModBuffer)
            largest = std::max (largest, std::abs (x));

        return largest;
    }
}

// The voices clear only the modulation buffers some link drives: a target whose link goes away
// must read as unmodulated from the next pass on, and one still linked keeps its modulation.
TEST (MorvelVoiceModulationBuffers, ATargetWhoseLinkGoesAwayReadsNoModulationAgain)
{
    auto synth = makeSynth();
    auto lfo = synth->createMod (AutoMod::lfoType);
    lfo->addLink (synth->params[MorvelVoice::unisonDetuneParam + 1], 0.5f);
    lfo->addLink (synth->params[MorvelVoice::unisonSpreadParam + 1], 0.5f);
    runMessageLoopFor (20);

    TestVoice voice (*synth, 0);
    voice.start (60, 0.8f);

    const auto& detune = *voice.params[MorvelVoice::unisonDetuneParam]->getValueObject();
    const auto& spread = *voice.params[MorvelVoice::unisonSpreadParam]->getValueObject();
    const auto pass = [&voice] (int blocks)
    {
        runOnAudioThread ([&]
        {
            for (int b = 0; b < blocks; ++b)
                voice.processModulation (block);
        });
    };

    pass (20);
    ASSERT_GT (largestOf (detune, block), 1.0e-4f);
    ASSERT_GT (largestOf (spread, block), 1.0e-4f);

    lfo->removeLink (0);
    runMessageLoopFor (20);
    pass (1);

    EXPECT_EQ (largestMagnitudeOf (detune), 0.0f);
    EXPECT_GT (largestOf (spread, block), 1.0e-4f);

    // The last link goes too.
    lfo->removeLink (0);
    runMessageLoopFor (20);
    pass (1);
    EXPECT_EQ (largestMagnitudeOf (spread), 0.0f);
}

// Voices share the buffers: a parameter no link drives stays silent while the voices fill others.
TEST (MorvelVoiceModulationBuffers, AnUnlinkedParameterStaysSilentWhileOthersAreModulated)
{
    auto synth = makeSynth();
    auto lfo = synth->createMod (AutoMod::lfoType);
    lfo->addLink (synth->params[MorvelVoice::unisonDetuneParam + 1], 0.5f);
    runMessageLoopFor (20);

    TestVoice first (*synth, 0), second (*synth, 1);
    first.start (60, 0.8f);
    second.start (64, 0.8f);

    const auto& detune = *first.params[MorvelVoice::unisonDetuneParam]->getValueObject();
    const auto& pan = *first.params[MorvelVoice::panParam]->getValueObject();

    runOnAudioThread ([&]
    {
        for (int b = 0; b < 20; ++b)
        {
            first.processModulation (block);
            second.processModulation (block);
        }
    });

    EXPECT_GT (largestOf (detune, block), 1.0e-4f);
    EXPECT_EQ (largestMagnitudeOf (pan), 0.0f);
}

namespace MorvelVoiceModulationBuffersTestFile
{
    /** A held note played by the whole synthesiser on an audio thread of its own, one block at a
        time under the processor's callback lock, as a host plays it, until stopped.
    */
    class HeldNoteOnAudioThread
    {
    public:
        explicit HeldNoteOnAudioThread (MorvelAP& s) : synth (s)
        {
            midi.ensureSize (256);
            thread = std::thread ([this] { run(); });
        }

        ~HeldNoteOnAudioThread()                            { stop(); }

        void stop()
        {
            keepGoing = false;

            if (thread.joinable())
                thread.join();
        }

        /** Waits on the message thread until the audio thread has rendered more blocks. */
        bool waitForBlocks (int more)
        {
            const auto target = blocks.load() + more;
            return runMessageLoopUntil ([&] { return blocks.load() >= target; }, 30000);
        }

        /** From here on the blocks count towards the race's figures (peak, finiteness). */
        void startMeasuring()                               { measuring = true; }

        /** The RMS of the latest block: read it between waits, while the thread renders on. */
        float latestLevel() const noexcept                  { return level.load(); }

        float peak = 0.0f;
        bool allFinite = true;
        std::size_t allocations = 0;

    private:
        void renderBlock (bool first)
        {
            const juce::ScopedLock sl (synth.getCallbackLock());
            midi.clear();

            if (first)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);

            buffer.clear();
            synth.processBlock (buffer, midi);
        }

        void run()
        {
            renderBlock (true);

            // The held note settles (its attack, the sources' first outputs) before counting.
            for (int b = 0; b < 20; ++b)
                renderBlock (false);

            AllocationCounter counter;

            while (keepGoing.load())
            {
                renderBlock (false);

                if (measuring.load())
                {
                    for (int c = 0; c < buffer.getNumChannels(); ++c)
                    {
                        const auto* samples = buffer.getReadPointer (c);

                        for (int i = 0; i < buffer.getNumSamples(); ++i)
                        {
                            allFinite = allFinite && std::isfinite (samples[i]);
                            peak = std::max (peak, std::abs (samples[i]));
                        }
                    }
                }

                level = buffer.getRMSLevel (0, 0, buffer.getNumSamples());
                ++blocks;
            }

            allocations = counter.count();
        }

        MorvelAP& synth;
        juce::AudioBuffer<float> buffer { 2, voice_test::block };
        juce::MidiBuffer midi;
        std::atomic<bool> keepGoing { true }, measuring { false };
        std::atomic<int> blocks { 0 };
        std::atomic<float> level { 0.0f };
        std::thread thread;
    };
}

// A user links a source to one parameter after another while a note plays: each target gets
// its per-sample buffer on the message thread when its first link is published, while the
// audio thread renders the held note under the callback lock. The note plays on, finite and
// bounded, the audio thread allocates nothing, and with the links gone it sounds as before.
TEST (MorvelVoiceModulationBuffers, LinksMadeAndUnmadeWhileANotePlaysLeaveItPlayingWithoutAllocating)
{
    using namespace MorvelVoiceModulationBuffersTestFile;

    auto synth = makeSynth();
    auto lfo = synth->createMod (AutoMod::lfoType);
    runMessageLoopFor (20);

    HeldNoteOnAudioThread audio (*synth);
    ASSERT_TRUE (audio.waitForBlocks (40));
    const auto levelBefore = audio.latestLevel();
    ASSERT_GT (levelBefore, 1.0e-3f);

    audio.startMeasuring();

    // Every parameter the voices share, each a target for the first time in the first round.
    for (int round = 0; round < 2; ++round)
    {
        for (int p = 1; p <= MorvelVoice::numSharedParams; ++p)
        {
            lfo->addLink (synth->params[p], 0.5f);
            ASSERT_TRUE (audio.waitForBlocks (2)) << p;
            lfo->removeAllLinks();
            ASSERT_TRUE (audio.waitForBlocks (1)) << p;
        }
    }

    ASSERT_TRUE (audio.waitForBlocks (20));
    const auto levelAfter = audio.latestLevel();
    audio.stop();

    EXPECT_TRUE (audio.allFinite);
    EXPECT_LT (audio.peak, 4.0f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (levelAfter), juce::Decibels::gainToDecibels (levelBefore), 3.0f);

    if (AllocationCounter::isCounting())
        EXPECT_EQ (audio.allocations, 0u);

    // Every target that was linked has a buffer of its own now.
    for (int p = 1; p <= MorvelVoice::numSharedParams; ++p)
        EXPECT_TRUE (synth->params[p]->getValueObject()->voiceModBuffer.isPrepared()) << p;
}
