/*
 * Checks what an editor can ask of the synthesiser: setters that reach every voice, the display
 * filter, posted MIDI, the on-screen keyboard and the note snapshot. Each test prepares its own
 * synth and changes it from outside the audio callback; where a change has to pass through
 * processing, the test plays blocks before it reads the result. The voice, filter and circuit
 * tests play no block, so they hold the setters to what can be read as soon as they return. The
 * last test runs one list of steps with the render caches on and off and compares the snapshots
 * step by step.
 */
#include "core/dsp/RenderCaches.h"
#include "support/AudioThread.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    std::unique_ptr<MorvelAP> makePreparedSynth()
    {
        // The factory returns a raw base-class pointer; the cast recovers the type whose members
        // the tests use, and the unique_ptr becomes the owner.
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        synth->loadDefaultPresetOnPrepare = false;
        synth->prepareToPlay (48000.0, 512);
        return synth;
    }

    /** One block on an audio thread, under the processing lock as hosts hold it. */
    void playBlockOnAudioThread (MorvelAP& synth, const juce::MidiBuffer& events = {})
    {
        // The buffers are built before the audio thread's work starts, and midi is a copy, so
        // processBlock may rewrite it without touching the caller's events.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi (events);
        midi.ensureSize (4096);

        // The lambda refers to locals and the callers read the synth straight afterwards, so the
        // block has to be over when this call returns.
        runOnAudioThread ([&]
        {
            const juce::ScopedLock sl (synth.getCallbackLock());
            buffer.clear();
            synth.processBlock (buffer, midi);
        });
    }
}

TEST (MorvelAPEditorOperations, AWaveTypeReachesOneOscillatorOfEveryVoice)
{
    auto synth = makePreparedSynth();
    // Oscillator 0 is the control: its type is noted first and must be the same after oscillator 1
    // and the invalid indices are written.
    const auto before = synth->getWaveType (0);

    synth->setWaveTypeForAllVoices (1, 4);

    for (int v = 0; v < synth->getNumVoices(); ++v)
    {
        EXPECT_EQ (synth->getVoice (v)->getOscillator (1)->getWaveType(), 4);
        EXPECT_EQ (synth->getVoice (v)->getOscillator (0)->getWaveType(), before);
    }

    EXPECT_EQ (synth->getWaveType (1), 4);

    // Oscillator indices outside 0..2 change nothing.
    synth->setWaveTypeForAllVoices (3, 2);
    synth->setWaveTypeForAllVoices (-1, 2);
    EXPECT_EQ (synth->getWaveType (1), 4);
    EXPECT_EQ (synth->getWaveType (0), before);
    // The getter is also asked for an index past the last oscillator, and answers -1 instead of a
    // wave type.
    EXPECT_EQ (synth->getWaveType (3), -1);
}

TEST (MorvelAPEditorOperations, TheFilterModeFollowsWhatTheCircuitOffers)
{
    // A mode the circuit offers is kept, as 10 with circuit 14 or 2 with circuit 3. One it does
    // not offer goes to 9 on a morphing circuit (2 with 18) and to 1 on the others (11 with 0).
    struct Case { int modeBefore; int topology; int modeAfter; };
    const Case cases[] = {
        { 1, 14, 9 }, { 2, 18, 9 }, { 10, 14, 10 },   // morphing circuits take 9..11
        { 9, 3, 1 }, { 11, 0, 1 }, { 2, 3, 2 }        // the others leave 9..11
    };

    auto synth = makePreparedSynth();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.modeBefore) + " circuit " + std::to_string (c.topology));
        // One synth serves all the cases, so each sets its own starting mode and does not depend
        // on what the case before left.
        synth->setFilterModeForAllVoices (c.modeBefore);
        synth->adaptFilterModeToTopology (c.topology);

        EXPECT_EQ (synth->getFilterMode(), c.modeAfter);

        for (int v = 0; v < synth->getNumVoices(); ++v)
            EXPECT_EQ (synth->getVoice (v)->getFilter().getFilterMode(), c.modeAfter);
    }
}

TEST (MorvelAPEditorOperations, ACircuitIsStagedInEveryVoiceAndCopiedToTheDisplayFilter)
{
    auto synth = makePreparedSynth();
    synth->setTopologyForAllVoices (11);

    // No block has been played yet: a staged circuit must already be reported as the effective
    // type.
    for (int v = 0; v < synth->getNumVoices(); ++v)
        EXPECT_EQ (synth->getVoice (v)->getFilter().getEffectiveType(), 11);

    // The copy has to be complete when the call returns: the display filter has the voice's
    // circuit and no type change is left waiting.
    synth->syncDisplayFilter (synth->getDisplayVoice());
    EXPECT_EQ (synth->getDisplayFilter().getTopology(), 11);
    EXPECT_FALSE (synth->getDisplayFilter().filter.isTypePending());
}

TEST (MorvelAPEditorOperations, TheVoicesCircuitAndModeRangeTheKnobsAndTravelInTheVoiceTree)
{
    struct Case { int topology; int mode; };
    const Case cases[] = { { 11, 1 }, { 14, 9 }, { 3, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("circuit " + std::to_string (c.topology) + " mode " + std::to_string (c.mode));
        // A new synth for each case, so a knob range left by the previous circuit cannot satisfy
        // the check.
        auto synth = makePreparedSynth();
        synth->setTopologyForAllVoices (c.topology);
        synth->setFilterModeForAllVoices (c.mode);

        // The knobs shared by every voice carry the circuit's and the mode's ranges.
        for (int k = 0; k < FlowFilter::numKnobs; ++k)
        {
            // The expected range depends on the knob, the circuit and the mode together, which is
            // why both setters run before the comparison. Knobs whose descriptor has no label are
            // not compared.
            const auto descriptor = CreativeFilter::getParameterInfoForType (k, c.topology, c.mode);

            if (descriptor.getLabel().isNotEmpty())
                EXPECT_TRUE (FlowFilterProcessor::hasKnobRange (*synth->params[MorvelAP::filterFreqIndex + k], descriptor)) << k;
        }

        juce::ValueTree tree ("voice");
        // Saving from voice 3 and loading into voice 0 of another synth shows that the tree is not
        // bound to a voice number, and that the setters reached a voice beyond the first.
        synth->getVoice (3)->saveOscillatorState (tree);
        EXPECT_EQ ((int) tree["topology"], c.topology);
        EXPECT_EQ ((int) tree["filterType"], c.mode);

        auto other = makePreparedSynth();
        other->getVoice (0)->loadOscillatorState (tree);
        EXPECT_EQ (other->getVoice (0)->getFilter().getEffectiveType(), c.topology);
        EXPECT_EQ (other->getVoice (0)->getFilter().getFilterMode(), c.mode);
    }
}

TEST (MorvelAPEditorOperations, EditorMidiIsTakenOnTheAudioThreadAtTheNextBlock)
{
    for (const bool mpe : { false, true })
    {
        SCOPED_TRACE (mpe ? "MPE" : "legacy");
        auto synth = makePreparedSynth();
        synth->setMPEMode (mpe);
        // This block runs after the mode switch and before any message is posted, so the wheel is
        // still at its centre, 0.5, when the pending messages are counted.
        playBlockOnAudioThread (*synth);
        auto* bend = synth->params[MorvelAP::pitchBendIndex];
        // In MPE mode one message on the master channel, 1, is enough; in legacy mode the wheel is
        // sent on all 16 channels, so 16 messages must be pending.
        const auto channels = mpe ? 1 : 16;

        for (int channel = 1; channel <= channels; ++channel)
            ASSERT_TRUE (synth->postEditorMidi (juce::MidiMessage::pitchWheel (channel, 12000)));

        EXPECT_EQ (synth->getNumPendingEditorMidi(), channels);
        EXPECT_FLOAT_EQ (bend->getValue(), 0.5f);   // nothing reached the synthesiser yet

        playBlockOnAudioThread (*synth);

        EXPECT_EQ (synth->getNumPendingEditorMidi(), 0);
        // The 14-bit wheel runs from 0 to 16383, so 12000 becomes about 0.7325 on the parameter's
        // 0 to 1 scale.
        EXPECT_NEAR (bend->getValue(), 12000.0f / 16383.0f, 1.0e-6f);
    }
}

TEST (MorvelAPEditorOperations, TheOnScreenKeyboardPlaysInBlocksWithoutMidi)
{
    auto synth = makePreparedSynth();
    // The key goes into the keyboard state only. The block below gets an empty MIDI buffer, so the
    // note can reach the synth by no other way.
    synth->keyboardState.noteOn (1, 64, 1.0f);

    playBlockOnAudioThread (*synth);

    const auto notes = synth->getNoteSnapshot();
    ASSERT_EQ (notes.numNotes, 1);
    EXPECT_FLOAT_EQ (notes.notes[0].pitch, 64.0f);
    EXPECT_TRUE (notes.hasDisplayNote);
    EXPECT_FLOAT_EQ (notes.displayPitch, 64.0f);

    synth->keyboardState.noteOff (1, 64, 0.0f);
    playBlockOnAudioThread (*synth);
    EXPECT_EQ (synth->getNoteSnapshot().numNotes, 0);
}

TEST (MorvelAPEditorOperations, TheAudioThreadNeverWaitsForTheOnScreenKeyboardsLock)
{
    auto synth = makePreparedSynth();

    // A listener of the keyboard state runs under the state's lock: this one keeps it held.
    struct LockHolder : juce::MidiKeyboardState::Listener
    {
        void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override
        {
            inside.signal();
            // The wait is longer than the 10 seconds the test gives the block, so the lock stays
            // held for that whole time; the limit still lets the thread end if no signal comes.
            letGo.wait (20000);
        }

        void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

        juce::WaitableEvent inside, letGo;
    } holder;

    synth->keyboardState.addListener (&holder);
    // noteOn does not return until the listener is let go, so it needs a thread of its own.
    // Waiting for inside then makes sure that the lock is held before the block starts.
    std::thread keyPress ([&] { synth->keyboardState.noteOn (1, 60, 1.0f); });
    ASSERT_TRUE (holder.inside.wait (10000));

    juce::WaitableEvent blockDone;
    std::thread audio ([&]
    {
        playBlockOnAudioThread (*synth);
        blockDone.signal();
    });

    // The result is kept and checked only after the clean-up, so both threads are joined whether
    // or not the block finished in time.
    const auto finishedWhileHeld = blockDone.wait (10000);
    // The signal must come before the joins: keyPress sits in the listener until then, and a block
    // waiting for the lock could not finish either.
    holder.letGo.signal();
    keyPress.join();
    audio.join();
    // The holder is destroyed before the synth, so it is taken off the listener list while both
    // exist and no callback is running.
    synth->keyboardState.removeListener (&holder);

    EXPECT_TRUE (finishedWhileHeld) << "the block waited for the keyboard state's lock";

    // The key still sounds from the next block on.
    playBlockOnAudioThread (*synth);
    ASSERT_EQ (synth->getNoteSnapshot().numNotes, 1);
    EXPECT_FLOAT_EQ (synth->getNoteSnapshot().notes[0].pitch, 60.0f);
}

TEST (MorvelAPEditorOperations, TheNoteSnapshotCarriesPitchBendPressureAndTimbre)
{
    auto synth = makePreparedSynth();
    synth->setMPEMode (true);

    juce::MidiBuffer midi;
    // The note and its expression share channel 2, and sample positions 0 to 3 put the note first,
    // so the later messages act on a note that is already sounding.
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + 4096), 1);     // +24 of 48 semitones
    midi.addEvent (juce::MidiMessage::channelPressureChange (2, 64), 2);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, 127), 3);
    playBlockOnAudioThread (*synth, midi);

    const auto notes = synth->getNoteSnapshot();
    ASSERT_EQ (notes.numNotes, 1);
    EXPECT_NEAR (notes.notes[0].pitch, 84.0f, 0.01f);
    EXPECT_NEAR (notes.notes[0].pressure, 64.0f / 127.0f, 0.01f);
    EXPECT_NEAR (notes.notes[0].timbre, 1.0f, 0.01f);

    // Held without a change for a while, then each dimension moves alone: every move shows after
    // the block that brought it.
    for (int i = 0; i < 4; ++i)
        playBlockOnAudioThread (*synth);

    struct Move
    {
        juce::MidiMessage message;
        float pitch, pressure, timbre;
    };

    // The rows build on one another: each expects its own change plus what the earlier ones left.
    // After the first, pressure is 32/127, about 0.25, while pitch stays at 84 and timbre at 1.
    const Move moves[] = { { juce::MidiMessage::channelPressureChange (2, 32), 84.0f, 32.0f / 127.0f, 1.0f },
                           { juce::MidiMessage::controllerEvent (2, 74, 0), 84.0f, 32.0f / 127.0f, 0.0f },
                           { juce::MidiMessage::pitchWheel (2, 8192), 60.0f, 32.0f / 127.0f, 0.0f } };

    for (const auto& move : moves)
    {
        juce::MidiBuffer events;
        events.addEvent (move.message, 0);
        playBlockOnAudioThread (*synth, events);

        const auto moved = synth->getNoteSnapshot();
        ASSERT_EQ (moved.numNotes, 1) << move.message.getDescription();
        EXPECT_NEAR (moved.notes[0].pitch, move.pitch, 0.01f) << move.message.getDescription();
        EXPECT_NEAR (moved.notes[0].pressure, move.pressure, 0.01f) << move.message.getDescription();
        EXPECT_NEAR (moved.notes[0].timbre, move.timbre, 0.01f) << move.message.getDescription();
        EXPECT_NEAR (moved.displayPitch, move.pitch, 0.01f) << move.message.getDescription();
    }
}

namespace
{
    /** One change of what the note snapshot shows (or of what it must not show), made before a
        block: MIDI of the block and what the processor is told before it.
    */
    struct NoteSnapshotStep
    {
        const char* name;
        std::vector<juce::MidiMessage> messages;
        std::function<void (MorvelAP&)> before;
        bool shows;     // the snapshot after the block differs from the one before it
    };

    void setPlainValueOf (MorvelAP& synth, int index, float plain)
    {
        auto* p = synth.params[index];
        // The parameter takes a 0 to 1 value, so the plain one is converted with the range in
        // force now; on a linear range of 0 to 48, 12 would be passed as 0.25.
        p->setValueNotifyingHost (p->getCurrentRange().convertTo0to1 (plain));
    }

    /** The snapshot after each step, with two blocks without a change before every step (what
        a held chord shows is kept over them).
    */
    std::vector<SynthNoteSnapshot> playNoteSnapshotSteps (const std::vector<NoteSnapshotStep>& steps, bool caches)
    {
        // Declared before the synth, so the cache setting covers its construction, every block and
        // its destruction.
        const RenderCaches::ScopedSetting setting (caches);
        auto synth = makePreparedSynth();
        std::vector<SynthNoteSnapshot> shown;

        for (const auto& step : steps)
        {
            playBlockOnAudioThread (*synth);
            playBlockOnAudioThread (*synth);

            // Steps that only send MIDI leave this function empty, and calling an empty
            // std::function throws.
            if (step.before)
                step.before (*synth);

            juce::MidiBuffer midi;

            for (const auto& m : step.messages)
                midi.addEvent (m, 0);

            playBlockOnAudioThread (*synth, midi);
            shown.push_back (synth->getNoteSnapshot());
        }

        return shown;
    }
}

TEST (MorvelAPEditorOperations, TheNoteSnapshotFollowsEveryChangeOfTheNotesAndTheDisplayVoice)
{
    using M = juce::MidiMessage;

    // All steps act on one synth, so their order matters. Key 60 is let go while the pedal is down
    // and must stay in the snapshot until the pedal lifts; key 67 then ends the last note before
    // the switch to MPE. Voice 5 is idle because only two notes sound at that point.
    const std::vector<NoteSnapshotStep> steps {
        { "a note starts",                 { M::noteOn (1, 60, 0.8f) }, {}, true },
        { "a second note starts",          { M::noteOn (1, 67, 0.8f) }, {}, true },
        { "the wheel bends both",          { M::pitchWheel (1, 8192 + 2048) }, {}, true },
        { "the bend range changes",        {}, [] (MorvelAP& s) { setPlainValueOf (s, MorvelAP::pitchBendAmountIndex, 12.0f); }, true },
        { "channel pressure",              { M::channelPressureChange (1, 90) }, {}, true },
        { "timbre",                        { M::controllerEvent (1, 74, 20) }, {}, true },
        { "the display shows an idle one", {}, [] (MorvelAP& s) { s.setDisplayVoice (5); }, true },
        { "back to voice 0",               {}, [] (MorvelAP& s) { s.setDisplayVoice (0); }, true },
        { "the pedal goes down",           { M::controllerEvent (1, 64, 127) }, {}, false },
        { "a key is let go under it",      { M::noteOff (1, 60, 0.5f) }, {}, false },
        { "the pedal releases it",         { M::controllerEvent (1, 64, 0) }, {}, true },
        { "the last note ends",            { M::noteOff (1, 67, 0.5f) }, {}, true },
        { "MPE: a note starts",            { M::noteOn (2, 62, 0.8f) }, [] (MorvelAP& s) { s.setMPEMode (true); }, true },
        { "MPE: the master bend",          { M::pitchWheel (1, 8192 - 4096) }, {}, true },
        { "MPE: the note's own bend",      { M::pitchWheel (2, 8192 + 1024) }, {}, true },
        // Poly aftertouch reaches only the notes of the zone's master channel.
        { "MPE: a note on the master",     { M::noteOn (1, 64, 0.8f) }, {}, true },
        { "MPE: poly aftertouch",          { M::aftertouchChange (1, 64, 30) }, {}, true },
    };

    const auto cached = playNoteSnapshotSteps (steps, true);
    const auto plain = playNoteSnapshotSteps (steps, false);
    // The loop below indexes both runs by step, so a run of another length has to stop the test
    // here.
    ASSERT_EQ (cached.size(), steps.size());
    ASSERT_EQ (plain.size(), steps.size());

    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE (steps[i].name);
        EXPECT_TRUE (cached[i].sameAs (plain[i]));

        // The first step has no predecessor and is compared with a default-constructed snapshot.
        // Looking at the cached run is enough, since it has just been compared with the plain one.
        const auto changed = ! cached[i].sameAs (i == 0 ? SynthNoteSnapshot {} : cached[i - 1]);
        EXPECT_EQ (changed, steps[i].shows);
    }
}
