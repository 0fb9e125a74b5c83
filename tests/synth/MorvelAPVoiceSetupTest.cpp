// The voices' setup changes (poly switch, pitch-bend range, MPE switch, state loads) while an
// audio thread plays: the audio thread never waits for the processing lock and never allocates,
// and a key struck after them sounds at its pitch.

#include "support/AllocationCounter.h"
#include "support/AudioThread.h"
#include "support/InstrumentUnderTest.h"
#include "support/MessageLoop.h"
#include "support/SpectrumPeak.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace MorvelAPVoiceSetupTestFile
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int heldKey = 69;                         // 440 Hz
    constexpr int warmUpBlocks = 40;

    /** A host's audio thread: it plays blocks until stopped, counting the blocks whose processing
        lock it did not get at once (waits) and the allocations of processBlock after a warm-up.
        It strikes the held key at its first block and again whenever asked. The last second of
        channel 0 is kept for a pitch check.
    */
    class PlayingHost
    {
    public:
        explicit PlayingHost (MorvelAP& s) : synth (s), recent ((size_t) sampleRate, 0.0f)
        {
            thread = std::thread ([this] { run(); });
        }

        ~PlayingHost()                                  { stop(); }

        void stop()
        {
            running = false;

            if (thread.joinable())
                thread.join();
        }

        /** Waits (bounded) until n more blocks have been played. */
        bool playMoreBlocks (int n)
        {
            const auto target = blocks.load() + n;
            return runMessageLoopUntil ([&] { return blocks.load() >= target; }, 20000);
        }

        void strikeAgain()                              { strike = true; }

        /** The last second played, oldest sample first. Call after stop(). */
        std::vector<float> lastSecond() const
        {
            std::vector<float> out (recent.size());

            for (size_t i = 0; i < recent.size(); ++i)
                out[i] = recent[(writePos + i) % recent.size()];

            return out;
        }

        std::atomic<int> blocks { 0 }, waits { 0 };
        std::atomic<size_t> allocations { 0 };

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            auto& lock = synth.getCallbackLock();

            for (int b = 0; running.load(); ++b)
            {
                midi.clear();

                if (b == 0 || strike.exchange (false))
                {
                    midi.addEvent (juce::MidiMessage::noteOff (1, heldKey), 0);
                    midi.addEvent (juce::MidiMessage::noteOn (1, heldKey, (juce::uint8) 100), 1);
                }

                buffer.clear();

                if (! lock.tryEnter())
                {
                    ++waits;
                    lock.enter();
                }

                {
                    AllocationCounter counter;
                    synth.processBlock (buffer, midi);

                    if (b >= warmUpBlocks)
                        allocations += counter.count();
                }

                lock.exit();

                for (int i = 0; i < blockSize; ++i)
                {
                    recent[writePos] = buffer.getSample (0, i);
                    writePos = (writePos + 1) % recent.size();
                }

                ++blocks;
            }
        }

        MorvelAP& synth;
        std::vector<float> recent;
        size_t writePos = 0;
        std::atomic<bool> running { true }, strike { false };
        std::thread thread;
    };

    std::unique_ptr<MorvelAP> makeSynth()
    {
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        synth->loadDefaultPresetOnPrepare = false;
        synth->prepareToPlay (sampleRate, blockSize);
        return synth;
    }

    void setBendRange (MorvelAP& synth, float semitones)
    {
        auto* amount = synth.params[MorvelAP::pitchBendAmountIndex];
        amount->setValueNotifyingHost (amount->getCurrentRange().convertTo0to1 (semitones));
    }

    struct SetupChange
    {
        const char* name;
        std::function<void (MorvelAP&, const juce::MemoryBlock&, int)> apply;
    };
}

//==============================================================================
class MorvelAPVoiceSetup : public ::testing::TestWithParam<SetupChange> {};

TEST_P (MorvelAPVoiceSetup, ChangesNeverMakeTheAudioThreadWaitOrAllocateAndTheNoteSoundsAtPitch)
{
    auto synth = makeSynth();
    ASSERT_TRUE (waitUntilInstrumentSettled (*synth));

    juce::MemoryBlock state;
    synth->getStateInformation (state);

    PlayingHost host (*synth);
    ASSERT_TRUE (host.playMoreBlocks (warmUpBlocks + 10));

    for (int i = 0; i < 12; ++i)
    {
        GetParam().apply (*synth, state, i);
        runMessageLoopFor (5);
    }

    // The last change has reached the audio thread; the key is struck again and a second of it is
    // played. The pitch check is about the instrument after the changes (whether a held note
    // outlives a poly switch is MorvelAP.PolyModeChangeKeepsTheVoicesAndTheirState's question).
    ASSERT_TRUE (waitUntilInstrumentSettled (*synth));
    ASSERT_TRUE (host.playMoreBlocks (8));
    host.strikeAgain();

    ASSERT_TRUE (host.playMoreBlocks ((int) sampleRate / blockSize + 8));
    host.stop();

    EXPECT_EQ (host.waits.load(), 0) << "blocks that waited for the processing lock";

    if (AllocationCounter::isCounting())
        EXPECT_EQ (host.allocations.load(), 0u);

    const auto played = host.lastSecond();
    EXPECT_NEAR (strongestFrequency (played.data(), (int) played.size(), sampleRate), 440.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Changes, MorvelAPVoiceSetup, ::testing::Values (
    SetupChange { "PolySwitch", [] (MorvelAP& s, const juce::MemoryBlock&, int i) { s.setPolyMode (i % 2 == 0 ? 0 : 1); } },
    SetupChange { "BendRange", [] (MorvelAP& s, const juce::MemoryBlock&, int i) { setBendRange (s, i % 2 == 0 ? 12.0f : 2.0f); } },
    SetupChange { "MPESwitch", [] (MorvelAP& s, const juce::MemoryBlock&, int i) { s.setMPEMode (i % 2 == 0); } },
    SetupChange { "StateLoad", [] (MorvelAP& s, const juce::MemoryBlock& state, int)
                  {
                      s.setStateInformation (state.getData(), (int) state.getSize());
                  } }),
    [] (const ::testing::TestParamInfo<SetupChange>& info) { return std::string (info.param.name); });

//==============================================================================
// More keys than voices, struck and released in a changing order, with the sustain pedal: the
// note tracking and the voice stealing make no allocation on the audio thread.
TEST (MorvelAPNoteTracking, NotesBeyondTheVoicesStealAndReleaseWithoutAllocating)
{
    auto synth = makeSynth();
    ASSERT_TRUE (waitUntilInstrumentSettled (*synth));

    std::size_t allocations = 0;
    int maxNotes = 0;

    runOnAudioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        juce::Random random (3);

        for (int b = 0; b < 400; ++b)
        {
            midi.clear();

            for (int k = 0; k < 6; ++k)
            {
                const auto key = 36 + random.nextInt (40);
                midi.addEvent (random.nextBool() ? juce::MidiMessage::noteOn (1, key, (juce::uint8) 90)
                                                 : juce::MidiMessage::noteOff (1, key), k * 7);
            }

            if (b % 50 == 25)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, b % 100 < 50 ? 127 : 0), 60);

            buffer.clear();
            const juce::ScopedLock hostLock (synth->getCallbackLock());
            AllocationCounter counter;
            synth->processBlock (buffer, midi);

            if (b >= warmUpBlocks)
                allocations += counter.count();

            maxNotes = juce::jmax (maxNotes, synth->getMPEInstrument().getNumPlayingNotes());
        }
    });

    EXPECT_GT (maxNotes, MorvelAP::numVoices) << "more notes than voices: some were stolen";

    if (AllocationCounter::isCounting())
        EXPECT_EQ (allocations, 0u);
}

} // namespace MorvelAPVoiceSetupTestFile
