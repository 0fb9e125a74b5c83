// Edits on the message thread raced against states a host hands over from its own thread, while
// a real audio thread plays the instrument and the host's thread also saves and asks for names.
// The run lasts MORVEL_STRESS_SECONDS seconds (3 unless set; the sanitizer runs use 60).

#include "effects/processors/eq/FlowFilterProcessor.h"
#include "framework/chain/EffectsHost.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/processor/GainProcessor.h"
#include "support/AudioThread.h"
#include "support/InstrumentUnderTest.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>


namespace
{
    // Audio time in this file follows from these two values: one block is 256 / 48000 s, about 5.3
    // ms of sound. The player thread does not pace itself to that, so it runs blocks as fast as
    // the instrument returns them.
    constexpr int blockSize = 256;
    constexpr double sampleRate = 48000.0;

    /** A state of a new instrument: the effect in its first slot, "Filter Freq" and "Voice Gain"
        (given as host values; the plain value of "Voice Gain" is what a load keeps).
    */
    juce::MemoryBlock stateWith (int slotTypeId, float filterFreq, float voiceGain, float* voiceGainPlain = nullptr)
    {
        // The instrument lives only for this call; what survives is the memory block, so each
        // state comes from a fresh instrument and shares nothing with the one under test.
        auto instrument = makePreparedInstrument (sampleRate, blockSize);
        auto* host = instrument->getEffectsHost();
        host->getSlot (0)->setPluginDescription (nativeEffectDescription (slotTypeId), true);
        // The slot's effect arrives through the message loop, so the loop has to run until it
        // exists. Saving earlier could give a state without the effect the final checks look for.
        runMessageLoopUntil ([&] { return host->getEffect (0)->getNativeProcessor() != nullptr; });
        waitUntilInstrumentSettled (*instrument);

        instrument->params[MorvelAP::filterFreqIndex]->setValue (filterFreq);
        instrument->params[MorvelAP::voiceGainIndex]->setValue (voiceGain);

        // Read back after the set, so the test compares against what the parameter really holds
        // and not against the host value passed in.
        if (voiceGainPlain != nullptr)
            *voiceGainPlain = instrument->params[MorvelAP::voiceGainIndex]->getPlainValue();

        juce::MemoryBlock chunk;
        instrument->getStateInformation (chunk);
        return chunk;
    }

    /** The audio thread: notes and a learned controller, under the processing lock as hosts call,
        measuring the output and the notes that leave the MIDI output.
    */
    class InstrumentPlayer
    {
    public:
        explicit InstrumentPlayer (MorvelAP& i) : instrument (i)    { midi.ensureSize (2048); }

        void start()    { thread = std::thread ([this] { while (! stop.load()) block (true); }); }

        // Has to run before the player is destroyed, since destroying a joinable std::thread ends
        // the process, and before releaseNotes(), which uses the same buffers and note flags from
        // another thread.
        void stopPlaying()
        {
            stop = true;
            thread.join();
        }

        /** On a thread of its own: every held note off, then blocks without MIDI. */
        void releaseNotes()
        {
            // The first block carries only the note-offs. The 20 empty ones after it, about 107 ms
            // of audio, give the voices time to finish and late note-offs time to reach the
            // output.
            runOnAudioThread ([this] { block (false); for (int i = 0; i < 20; ++i) block (true, false); });
        }

        // The counters are atomic because the test may read them from its own thread. The balance
        // is a plain array, so it may be read only once no thread runs block() any more.
        std::atomic<int> blocks { 0 }, nonFinite { 0 }, bursts { 0 };
        std::array<int, 128> outputBalance {};

    private:
        // Three kinds of block: play false releases every held note, play true with strike adds a
        // random note event and a controller step, and play true without strike sends no MIDI.
        void block (bool play, bool strike = true)
        {
            midi.clear();

            if (! play)
            {
                // The exchange clears each flag as it is read, so a note gets one note-off however
                // often this runs.
                for (int n = 0; n < 128; ++n)
                    if (std::exchange (held[(size_t) n], false))
                        midi.addEvent (juce::MidiMessage::noteOff (1, n), 0);
            }
            else if (strike)
            {
                // Draws one of the notes 48 to 71 and toggles it. With 8 notes already held,
                // drawing an unheld one adds no note event, which caps the polyphony.
                const auto note = 48 + random.nextInt (24);

                if (held[(size_t) note])
                {
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 1);
                    held[(size_t) note] = false;
                }
                else if (std::count (held.begin(), held.end(), true) < 8)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 1);
                    held[(size_t) note] = true;
                }

                // A random walk of -1, 0 or +1 per block within 0 to 64. Small steps keep a
                // parameter that has learned controller 20 from jumping between the ends of its
                // range.
                controller = juce::jlimit (0, 64, controller + random.nextInt (3) - 1);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, controller), 2);
            }

            buffer.clear();

            {
                // The lock covers the processing alone; measuring happens after it is released, so
                // the other threads wait no longer than they must.
                const juce::ScopedLock sl (instrument.getCallbackLock());
                instrument.processBlock (buffer, midi);
            }

            // The buffer now holds what the instrument left in it. A note-on adds one and a
            // note-off takes one away, so a note that started and ended comes back to 0. JUCE
            // counts a note-on of velocity 0 as a note-off here.
            for (const auto metadata : midi)
            {
                const auto m = metadata.getMessage();

                if (m.isNoteOn())
                    ++outputBalance[(size_t) m.getNoteNumber()];
                else if (m.isNoteOff())
                    --outputBalance[(size_t) m.getNoteNumber()];
            }

            auto peak = 0.0f;

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto x = buffer.getSample (c, i);

                    // Non-finite samples stay out of the peak, so they are reported on their own
                    // and not as a burst too.
                    if (! std::isfinite (x))
                        ++nonFinite;
                    else
                        peak = std::max (peak, std::abs (x));
                }
            }

            // Blocks 1 to 40, about 213 ms of audio, are not checked for bursts; block 41 is the
            // first. A burst counts once per block, however many samples exceed the level.
            if (++blocks > 40 && peak > 1.5f)
                ++bursts;
        }

        MorvelAP& instrument;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
        juce::Random random { 11 };
        std::array<bool, 128> held {};
        int controller = 32;
        std::atomic<bool> stop { false };
        std::thread thread;
    };
}

//==============================================================================
TEST (EditingStress, EditsRaceTheStatesAHostHandsOverFromItsOwnThread)
{
    // Built before any thread starts and only read afterwards. Their first slots differ in effect
    // type, so going from one to the other also replaces the effect.
    const std::array<juce::MemoryBlock, 2> states { stateWith (GainProcessor::typeId, 0.8f, 0.9f),
                                                    stateWith (FlowFilterProcessor::typeId, 0.3f, 0.7f) };
    auto lastVoiceGain = 0.0f;
    // Both values differ from those in the two racing states, so the final checks cannot pass on a
    // leftover of an earlier load.
    const auto last = stateWith (GainProcessor::typeId, 0.625f, 0.8f, &lastVoiceGain);

    auto instrument = makePreparedInstrument (sampleRate, blockSize);
    ASSERT_TRUE (waitUntilInstrumentSettled (*instrument));
    auto* host = instrument->getEffectsHost();

    InstrumentPlayer player (*instrument);
    player.start();

    // The host's own thread: hands states over, saves, and asks for names, texts and programs.
    std::atomic<bool> stopHost { false };
    std::atomic<int> hostCalls { 0 }, emptyNames { 0 };

    std::thread hostThread ([&]
    {
        // Each thread has a generator of its own, as juce::Random is not safe to share. The seeds
        // are fixed, but the interleaving of the threads still varies between runs.
        juce::Random random (12);

        while (! stopHost.load())
        {
            switch (random.nextInt (4))
            {
                case 0:
                {
                    const auto& chunk = states[(size_t) random.nextInt (2)];
                    instrument->setStateInformation (chunk.getData(), (int) chunk.getSize());
                    break;
                }

                case 1:
                {
                    juce::MemoryBlock saved;
                    instrument->getStateInformation (saved);
                    break;
                }

                case 2:
                    for (auto* p : instrument->getParameters())
                    {
                        const auto text = p->getText (p->getValue(), 64);
                        juce::ignoreUnused (text);

                        if (p->getName (64).isEmpty())
                            ++emptyNames;
                    }
                    break;

                default:
                    // Counted with the empty names, so a single check for zero covers both.
                    if (instrument->getFilterEnvelope() == nullptr)
                        ++emptyNames;

                    juce::ignoreUnused (instrument->getProgramName (0));
                    break;
            }

            ++hostCalls;
        }
    });

    // The message thread: knobs, ranges, modulation, MIDI learn and slot effects.
    juce::Random random (13);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * stressSeconds();

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        auto* p = instrument->params[random.nextInt (MorvelAP::numParameters)];

        switch (random.nextInt (6))
        {
            case 0:  p->setValue (random.nextFloat()); break;
            case 1:  { const auto range = p->getCurrentRange(); p->setRange (range.start, range.end); break; }

            case 2:
                if (auto envelope = instrument->getFilterEnvelope(); envelope != nullptr)
                {
                    // With no links it has to add one, because removeLink needs an index drawn
                    // from a count above zero.
                    if (random.nextBool() || envelope->getNumLinks() == 0)
                        envelope->addLink (p, random.nextFloat() - 0.5f);
                    else
                        envelope->removeLink (random.nextInt (envelope->getNumLinks()));
                }
                break;

            case 3:
                // Same channel and controller number as the player sends, so a learned parameter
                // is moved from the audio thread from then on.
                if (random.nextBool())
                    p->addMidiMapping (MidiLearner::makeLearnedEntry (juce::MidiMessage::controllerEvent (1, 20, 32), {}));
                else
                    p->clearMappings();
                break;

            case 4:
                host->getSlot (random.nextInt (host->getNumSlots()))
                    ->setPluginDescription (nativeEffectDescription (random.nextBool() ? GainProcessor::typeId : FlowFilterProcessor::typeId),
                                            random.nextBool());
                break;

            default:
                // Removal leaves the first three modulators alone: with 5 present it picks index 3
                // or 4, with 3 or fewer it does nothing.
                if (random.nextBool())
                    instrument->getModForParam (AutoMod::adsrType, p);
                else if (instrument->modulation.getNumMods() > 3)
                    instrument->removeMod (3 + random.nextInt (instrument->modulation.getNumMods() - 3));
                break;
        }

        // Lets up to 3 ms of queued message-thread work run between edits, so edits also land
        // while earlier loads are half done.
        runMessageLoopFor (random.nextInt (4));
    }

    // The host thread has to be gone before the last state is loaded, or one of its own loads
    // could follow and replace it.
    stopHost = true;
    hostThread.join();

    // The last state handed over wins (the learned controller no longer moves its parameters).
    player.stopPlaying();
    instrument->setStateInformation (last.getData(), (int) last.getSize());
    ASSERT_TRUE (waitUntilInstrumentSettled (*instrument));
    player.releaseNotes();
    runMessageLoopFor (50);

    // These two minimums show that both threads really ran; without them the zero counts below
    // could pass on a run that did nothing.
    EXPECT_GT (player.blocks.load(), 100);
    EXPECT_GT (hostCalls.load(), 10);
    EXPECT_EQ (emptyNames.load(), 0);
    EXPECT_EQ (player.nonFinite.load(), 0);
    EXPECT_EQ (player.bursts.load(), 0);
    EXPECT_NEAR (instrument->params[MorvelAP::filterFreqIndex]->getValue(), 0.625f, 1.0e-3f);
    EXPECT_NEAR (instrument->params[MorvelAP::voiceGainIndex]->getPlainValue(), lastVoiceGain, 0.01f);
    ASSERT_NE (host->getEffect (0)->getNativeProcessor(), nullptr);
    EXPECT_EQ (host->getEffect (0)->getNativeProcessor()->processorTypeId, GainProcessor::typeId);
    EXPECT_EQ (instrument->activeNoteCount.load(), 0);

    // Above 0 means a note left sounding at the MIDI output, below 0 a note-off too many.
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (player.outputBalance[(size_t) n], 0) << "note " << n;
}
