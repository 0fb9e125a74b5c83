#include "dsp/ReadyWavetables.h"
#include "framework/modulation/ADSRMod.h"
#include "framework/modulation/MidiMod.h"
#include "support/AllocationCounter.h"
#include "support/AudioThread.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "synth/VoiceTestSupport.h"

using namespace voice_test;

namespace
{
    AutoMod::ModState* midiState (MorvelAP& synth, int midiType, int voice)
    {
        const auto& snap = synth.modulation.getPublished();
        auto* entry = snap.find (ModulationLists::midiList, midiType);
        return entry != nullptr ? snap.voiceState (*entry, voice) : nullptr;
    }

    AutoMod::ModState* gainEnvelopeState (MorvelAP& synth, int voice)
    {
        const auto& snap = synth.modulation.getPublished();
        return snap.voiceState (snap.lists[ModulationLists::modList][1], voice);
    }
}

//==============================================================================
TEST (MorvelVoice, Note69PlaysAt440Hz)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();

    juce::AudioBuffer<float> out (2, 16384 + 4800);
    juce::MidiBuffer midi;

    runOnAudioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);

        for (int start = 0; start + block <= out.getNumSamples(); start += block)
        {
            midi.clear();

            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);

            buffer.clear();
            synth->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, buffer, c, 0, block);
        }
    });

    // After the attack, the strongest partial is the note's fundamental.
    EXPECT_GT (out.getMagnitude (0, 4800, 16384), 0.01f);
    EXPECT_NEAR (peakFrequency (out.getReadPointer (0, 4800), 16384, rate), 440.0, 0.5);
}

TEST (MorvelVoice, AReleasedNoteEndsAndLeavesSilence)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    float lastLevel = 1.0f;

    runOnAudioThread ([&]
    {
        for (int b = 0; b < 300; ++b)
        {
            midi.clear();

            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            else if (b == 20)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            buffer.clear();
            synth->processBlock (buffer, midi);
            lastLevel = buffer.getMagnitude (0, block);
        }
    });

    for (int v = 0; v < synth->getNumVoices(); ++v)
        EXPECT_FALSE (synth->getVoice (v)->isActive()) << v;

    EXPECT_LT (lastLevel, 1.0e-4f);
}

TEST (MorvelVoice, ARetriggerWhileSoundingKeepsPhasesAndGainAnIdleStartResetsThem)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    TestVoice voice (*synth, 0);

    voice.start (60, 0.8f);
    const auto startGain = voice.getCurrentGain();
    EXPECT_GT (startGain, 0.0f);
    voice.render (10);

    ASSERT_TRUE (gainEnvelopeState (*synth, 0)->active);
    const auto phase = voice.getOscillatorPhase (0);
    const auto gain = voice.getCurrentGain();
    EXPECT_NE (phase, 0.0);

    // Sounding: phases and gain stay, whatever the new velocity.
    runOnAudioThread ([&] { voice.start (64, 0.2f); });
    EXPECT_EQ (voice.getOscillatorPhase (0), phase);
    EXPECT_EQ (voice.getCurrentGain(), gain);

    // Stopped hard, the next block renders no oscillator (the filter's last samples ring out)
    // and ends the note.
    runOnAudioThread ([&] { voice.noteStopped (false); });
    const auto after = voice.render (1);
    EXPECT_FALSE (voice.isActive());
    EXPECT_LT (after.getMagnitude (0, block / 2, block / 2), 0.01f);

    // An idle start begins from phase 0 at the velocity's gain.
    runOnAudioThread ([&] { voice.start (64, 0.2f); });
    EXPECT_EQ (voice.getOscillatorPhase (0), 0.0);
    EXPECT_NE (voice.getCurrentGain(), gain);
    EXPECT_GT (voice.getCurrentGain(), 0.0f);
}

TEST (MorvelVoice, AVelocityMappedToMinus100dBOrLessGivesGainExactlyZero)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    TestVoice voice (*synth, 0);

    // "Voice Gain" spans -120..0 dB: velocity 0 maps to -120 dB.
    runOnAudioThread ([&] { voice.start (60, 0.0f); });
    EXPECT_EQ (voice.getCurrentGain(), 0.0f);

    const auto out = voice.render (5);
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
}

TEST (MorvelVoice, ARateOf48kHzGivesA480SampleGainRampAndTheSameRateChangesNothing)
{
    auto synth = makeSynth();
    MorvelVoice voice (0);

    voice.setCurrentSampleRate (48000.0);
    EXPECT_EQ (voice.getGainRampLength(), 480);
    EXPECT_EQ (voice.getSampleRate(), 48000.0);

    voice.setCurrentSampleRate (96000.0);
    EXPECT_EQ (voice.getGainRampLength(), 960);
}

TEST (MorvelVoice, TheGainEnvelopeEndsTheNoteBelowOneThousandthNotAtIt)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    auto* envelope = dynamic_cast<ADSRMod*> (synth->getGainEnvelope().get());
    ASSERT_NE (envelope, nullptr);
    envelope->release->setPlainValue (6000.0f);

    // A sustain just below the threshold ends the note in the first block of the release; one
    // just above it keeps it going.
    for (const auto [sustainPercent, ends] : { std::pair { 0.09f, true }, std::pair { 0.12f, false } })
    {
        envelope->sustain->setPlainValue (sustainPercent);
        runMessageLoopFor (50);

        TestVoice voice (*synth, 0);
        voice.start (60, 0.8f);
        voice.render (40);
        ASSERT_TRUE (voice.isActive());

        runOnAudioThread ([&] { voice.noteStopped (true); });
        voice.render (1);
        EXPECT_EQ (! voice.isActive(), ends) << sustainPercent;
    }
}

TEST (MorvelVoice, ASilentVoiceEndsOnlyOnceNoEnabledSourceKeepsItGoing)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();

    // Without the gain envelope nothing sounds: a held note's filter envelope, enabled and
    // active, keeps the silent voice going; disabled, it lets the first block end the note.
    struct Case { bool filterEnvelopeEnabled, keepsGoing; };

    for (const auto c : { Case { true, true }, Case { false, false } })
    {
        synth->getGainEnvelope()->setEnabled (false);
        synth->getFilterEnvelope()->setEnabled (c.filterEnvelopeEnabled);

        TestVoice voice (*synth, 0);
        voice.start (60, 0.8f);
        const auto out = voice.render (8);

        EXPECT_EQ (voice.isActive(), c.keepsGoing) << c.filterEnvelopeEnabled;
        EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f) << c.filterEnvelopeEnabled;
    }
}

TEST (MorvelVoice, MpeDimensionsMoveOnlyTheirOwnVoice)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    TestVoice first (*synth, 0), second (*synth, 1);
    first.start (60, 0.8f);
    second.start (64, 0.8f);

    struct Case { int midiType; void (MorvelVoice::*change)(); };

    for (const auto& c : { Case { MidiMod::aftertouch, &MorvelVoice::notePressureChanged },
                           Case { MidiMod::mpeX, &MorvelVoice::notePitchbendChanged },
                           Case { MidiMod::mpeY, &MorvelVoice::noteTimbreChanged } })
    {
        auto* own = midiState (*synth, c.midiType, 0);
        auto* other = midiState (*synth, c.midiType, 1);
        ASSERT_NE (own, nullptr);
        ASSERT_NE (other, nullptr);
        const auto otherBefore = other->inputLevel;

        auto note = first.getCurrentlyPlayingNote();
        note.pressure = note.pitchbend = note.timbre = juce::MPEValue::from14BitInt (12000);
        first.setNote (note);
        (first.*c.change)();

        EXPECT_NEAR (own->inputLevel, 12000.0f / 16383.0f, 1.0e-4f) << c.midiType;
        EXPECT_EQ (other->inputLevel, otherBefore) << c.midiType;
    }
}

TEST (MorvelVoice, APressureChangeBetweenHeldBlocksMovesTheWholeNextBlock)
{
    // A held note's MIDI values stand still from block to block, and their blocks are then not
    // written again: a change between two blocks must still reach every sample of the next.
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    TestVoice voice (*synth, 0);
    voice.start (60, 0.8f);
    voice.render (3);

    const auto* entry = synth->modulation.getPublished().find (ModulationLists::midiList, MidiMod::aftertouch);
    ASSERT_NE (entry, nullptr);
    const auto* source = dynamic_cast<const MidiMod*> (entry->source);
    auto* state = midiState (*synth, MidiMod::aftertouch, 0);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (state, nullptr);

    for (const int pressure : { 12000, 3000, 3000, 16383, 0 })
    {
        auto note = voice.getCurrentlyPlayingNote();
        note.pressure = juce::MPEValue::from14BitInt (pressure);
        voice.setNote (note);
        voice.notePressureChanged();
        voice.render (1);
        ASSERT_TRUE (voice.isActive());

        const auto expected = source->curve.read().evaluate (note.pressure.asUnsignedFloat());
        ASSERT_EQ ((int) state->output.size(), block);

        for (int i = 0; i < block; ++i)
            ASSERT_EQ (state->output[(size_t) i], expected) << "pressure " << pressure << ", sample " << i;
    }
}

TEST (MorvelVoice, GlideTo64After60StartsFourSemitonesBelow)
{
    auto synth = makeSynth();
    TestVoice voice (*synth, 0);
    voice.start (60, 0.8f);

    voice.glideFromPreviousNote (64.0f, 60.0f);
    EXPECT_FLOAT_EQ (voice.getGlideOffset(), -4.0f);
}

TEST (MorvelVoice, NotesPlayOnARealAudioThreadWithoutAllocating)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    int blockIndex = 0;
    float largest = 0.0f;

    const auto allocations = allocationsOnAudioThread ([&]
    {
        for (int i = 0; i < 48; ++i, ++blockIndex)
        {
            buffer.clear();
            midi.clear();

            // Overlapping notes keep several voices sounding and releasing (fewer than twelve:
            // stealing is the synthesiser's business).
            if (blockIndex % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (blockIndex % 24), 0.8f), 10);
            else if (blockIndex % 8 == 6)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + ((blockIndex - 6) % 24)), 10);

            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + (blockIndex % 7) * 100), 20);
            synth->processBlock (buffer, midi);
            largest = std::max (largest, buffer.getMagnitude (0, 512));
        }
    }, 1);

    if (AllocationCounter::isCounting())
        EXPECT_EQ (allocations, 0u);

    EXPECT_GT (largest, 0.0f);
    EXPECT_TRUE (std::isfinite (largest));
}

TEST (MorvelVoice, AReplacedValueObjectIsHeardFromTheNextBlock)
{
    // The voice keeps its own copy of the value-object pointers; replacing one (a state load
    // sharing a parameter anew) must reach the voice at its next block, for every kind of value.
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    TestVoice voice (*synth, 0);
    voice.start (60, 0.8f);
    voice.render (1);

    struct Case
    {
        int param;
        float low, high, plain;
    };

    const Case cases[] = { { MorvelVoice::firstFineParam, -100.0f, 100.0f, 37.0f },
                           { MorvelVoice::firstToneParam + 1, -24.0f, 24.0f, -11.0f },
                           { MorvelVoice::unisonFocusParam, 0.0f, 1.0f, 0.25f } };

    for (const auto& c : cases)
    {
        MidiParam replacement ("Replacement", { c.low, c.high });
        replacement.setPlainValue (c.plain);
        ASSERT_NE (voice.getModulatedValue (c.param), c.plain);

        voice.params[c.param]->shareValueWith (&replacement, false);
        voice.render (1);
        EXPECT_NEAR (voice.getModulatedValue (c.param), c.plain, 1.0e-4f) << "parameter " << c.param;

        voice.params[c.param]->shareValueWith (synth->params[c.param + 1], false);     // before the replacement goes
    }
}

TEST (MorvelVoice, OnlyTheShownVoicesStatesAreMarkedShownAsSourcesComeAndTheShownVoiceMoves)
{
    // A voice marks its states shown or not once per snapshot and shown voice: a source added
    // under a held chord brings states that start shown, and the shown voice moves between
    // blocks; every voice's states must follow both from the next block on.
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    juce::MidiBuffer midi;

    const auto renderBlocks = [&] (int count, bool strike)
    {
        runOnAudioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, block);

            for (int b = 0; b < count; ++b)
            {
                midi.clear();

                if (strike && b == 0)
                    for (auto note : { 48, 55, 64 })
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

                buffer.clear();
                synth->processBlock (buffer, midi);
            }
        });
    };

    /** Every sounding voice's state of the list entry, checked against the shown voice. */
    const auto expectMarks = [&] (const AutoMod* source, const char* when)
    {
        const auto reader = synth->modulation.readPublished();
        const auto shown = synth->getDisplayVoiceIndex();
        auto sounding = 0;

        for (const auto& entry : reader->lists[ModulationLists::modList])
            if (entry.source == source)
                for (int v = 0; v < reader->numVoices; ++v)
                    if (const auto* state = reader->voiceState (entry, v); state != nullptr && synth->getVoice (v)->isActive())
                    {
                        ++sounding;
                        EXPECT_EQ (state->isDisplayState, v == shown) << when << ": voice " << v;
                    }

        EXPECT_EQ (sounding, 3) << when;
    };

    renderBlocks (4, true);

    auto added = synth->createMod (AutoMod::lfoType);
    runMessageLoopFor (20);
    renderBlocks (1, false);
    expectMarks (added.get(), "a source added under the chord");

    // The shown voice moves to each of the other two in turn.
    const auto first = synth->getDisplayVoiceIndex();
    ASSERT_TRUE (juce::isPositiveAndBelow (first, 3));

    for (const auto step : { 1, 2 })
    {
        const auto voice = (first + step) % 3;
        ASSERT_TRUE (synth->getVoice (voice)->isActive());
        synth->setDisplayVoice (voice);
        renderBlocks (1, false);
        expectMarks (added.get(), step == 1 ? "the shown voice moved once" : "the shown voice moved twice");
    }
}

TEST (MorvelVoice, AHeldNotesSourcesShowOnlyTheShownVoicesStateAndTheProcessorsOnceTheNoteEnds)
{
    // The processor renders every source in its own state as well as in each voice's: the
    // editors must show one of them, the shown voice's while it plays and the processor's once
    // nothing plays, not each in turn (two interleaved curves, a graph that flips every block).
    struct Case { const char* name; bool gainEnvelope; };

    for (const auto& c : { Case { "the gain envelope", true }, Case { "an added LFO", false } })
    {
        SCOPED_TRACE (c.name);
        const auto tables = managerWithTables ({ 0, 4 });
        auto synth = makeSynth();

        AutoMod::Ptr source;

        if (c.gainEnvelope)
        {
            source = synth->modulation.getPublished().lists[ModulationLists::modList][1].source;
        }
        else
        {
            source = synth->createMod (AutoMod::lfoType);
            ASSERT_TRUE (runMessageLoopUntil ([&]
            {
                for (const auto& entry : synth->modulation.readPublished()->lists[ModulationLists::modList])
                    if (entry.source == source.get())
                        return true;

                return false;
            }, scaledForSanitizers (5000)));
        }

        ASSERT_NE (source, nullptr);

        const auto reader = synth->modulation.readPublished();
        const ModulationLists::Snapshot::Source* entry = nullptr;

        for (const auto& e : reader->lists[ModulationLists::modList])
            if (e.source == source.get())
                entry = &e;

        ASSERT_NE (entry, nullptr);
        ASSERT_NE (entry->state, nullptr);

        constexpr int heldBlocks = 40;
        int blocksShowingVoice = 0, blocksWithOneValue = 0, blocksAfterTheNote = 0;
        bool noteEnded = false, processorShownAfter = false;

        runOnAudioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;

            const auto renderBlock = [&] (std::optional<juce::MidiMessage> message)
            {
                midi.clear();

                if (message.has_value())
                    midi.addEvent (*message, 0);

                buffer.clear();
                synth->processBlock (buffer, midi);
            };

            renderBlock (juce::MidiMessage::noteOn (1, 60, 0.8f));
            source->drainDisplayFifo();

            for (int b = 0; b < heldBlocks; ++b)
            {
                renderBlock (std::nullopt);
                const auto* shown = reader->voiceState (*entry, synth->getDisplayVoiceIndex());

                if (source->getCurrentState() == shown && shown != nullptr)
                    ++blocksShowingVoice;

                // The block's one shown value, not one from each state.
                if (source->displayFifo->getNumReady() == 1)
                    ++blocksWithOneValue;

                source->drainDisplayFifo();
            }

            renderBlock (juce::MidiMessage::noteOff (1, 60));

            // The note ends with its gain envelope's release (bounded: far longer than any).
            for (int b = 0; b < 20000 && ! noteEnded; ++b)
            {
                renderBlock (std::nullopt);
                noteEnded = ! synth->getVoice (synth->getDisplayVoiceIndex())->isActive();
            }

            for (int b = 0; b < 3; ++b)
            {
                renderBlock (std::nullopt);

                if (source->getCurrentState() == entry->state)
                    ++blocksAfterTheNote;
            }

            processorShownAfter = entry->state->isDisplayState;
        });

        EXPECT_EQ (blocksShowingVoice, heldBlocks);
        EXPECT_EQ (blocksWithOneValue, heldBlocks);
        ASSERT_TRUE (noteEnded);
        EXPECT_EQ (blocksAfterTheNote, 3);
        EXPECT_TRUE (processorShownAfter);
    }
}

TEST (MorvelVoice, TheEnvelopesInputLevelIsTheShownVoicesWhicheverVoiceRendersLast)
{
    // Two held notes; one is released. The envelope editor's input bar shows the input of the
    // shown voice's state (1 while its key is held, 0 once released), whichever voice renders
    // after it.
    struct Case { const char* name; bool releaseShown; };

    for (const auto& c : { Case { "the shown voice released", true }, Case { "the other voice released", false } })
    {
        SCOPED_TRACE (c.name);
        const auto tables = managerWithTables ({ 0, 4 });
        auto synth = makeSynth();
        auto* envelope = dynamic_cast<ADSRMod*> (synth->modulation.getPublished().lists[ModulationLists::modList][1].source);
        ASSERT_NE (envelope, nullptr);

        juce::MidiBuffer midi;

        const auto renderBlocks = [&] (int count, std::initializer_list<juce::MidiMessage> messages)
        {
            runOnAudioThread ([&]
            {
                juce::AudioBuffer<float> buffer (2, block);

                for (int b = 0; b < count; ++b)
                {
                    midi.clear();

                    if (b == 0)
                        for (const auto& m : messages)
                            midi.addEvent (m, 0);

                    buffer.clear();
                    synth->processBlock (buffer, midi);
                }
            });
        };

        renderBlocks (4, { juce::MidiMessage::noteOn (1, 60, 0.8f), juce::MidiMessage::noteOn (1, 67, 0.8f) });

        // The voices render in index order: the lower one is shown, so the other renders after it.
        std::vector<int> playing;

        for (int v = 0; v < synth->getNumVoices(); ++v)
            if (synth->getVoice (v)->isActive())
                playing.push_back (v);

        ASSERT_EQ (playing.size(), 2u);
        const auto shown = playing[0], other = playing[1];
        synth->setDisplayVoice (shown);

        const auto released = c.releaseShown ? shown : other;
        const auto releasedNote = synth->getVoice (released)->getCurrentlyPlayingNote().initialNote;
        renderBlocks (2, { juce::MidiMessage::noteOff (1, releasedNote) });

        ASSERT_TRUE (synth->getVoice (shown)->isActive());
        ASSERT_TRUE (synth->getVoice (other)->isActive());

        const auto* shownState = gainEnvelopeState (*synth, shown);
        ASSERT_NE (shownState, nullptr);
        EXPECT_EQ (shownState->inputLevel, c.releaseShown ? 0.0f : 1.0f);
        EXPECT_EQ (envelope->lastInputLevel.load(), shownState->inputLevel);
    }
}
