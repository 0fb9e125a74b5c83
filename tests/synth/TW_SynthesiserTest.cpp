/*
 * Tests note handling in mono and poly by feeding a fake owner's synthesiser short lists of MIDI
 * and reading the voices afterwards. A call to play() renders one block, so an empty call simply
 * lets time pass, and the number of calls after a note decides whether its glide window is still
 * open. Poly glide tests first leave a voice ringing in its release, since a new note waits only
 * while something rings. Counters on the fake voices and owner (starts, glide calls, pitch bend
 * writes) show what was done as well as where it ended. Each test builds its own owner, so no
 * state carries over.
 */
#include "support/AllocationCounter.h"
#include "support/AudioThread.h"
#include "synth/FakeSynthOwner.h"

#include <gtest/gtest.h>

namespace
{
    using O = FakeSynthOwner;

    /** An owner in poly mode with the glide window on, one voice ringing in the release of `note`
        (voice 0), the others free.
    */
    void ringNote (FakeSynthOwner& owner, int note)
    {
        // At 0.5 new notes wait for the window; a test that needs another value must set it after
        // calling this helper, which overwrites it.
        owner.portamento = 0.5f;
        owner.play ({ O::on (note) });
        owner.play ({ O::off (note) });
        // A failed ASSERT leaves only this function, which therefore has to return void; the
        // calling test carries on.
        ASSERT_TRUE (owner.voice (0).isPlayingButReleased());
    }
}

//==============================================================================
TEST (TW_Synthesiser, MonoRetriggersVoiceZeroGlidingFromThePreviousNoteAndBack)
{
    FakeSynthOwner owner;
    owner.setPoly (false);
    auto& voice = owner.voice (0);

    owner.play ({ O::on (60) });
    EXPECT_EQ (voice.playingNote(), 60);
    EXPECT_FLOAT_EQ (voice.getGlideOffset(), 0.0f);    // the first note has nothing to glide from

    owner.play ({ O::on (64) });
    EXPECT_EQ (voice.playingNote(), 64);
    // The offset is the old pitch minus the new one in semitones: 60 - 64 = -4, so the voice
    // starts sounding at 60 and rises.
    EXPECT_FLOAT_EQ (voice.getGlideOffset(), -4.0f);

    // With the offset cleared the voice stands at 64 itself, so the return to 60 is expected to
    // start from 64 - 60 = +4.
    voice.clearGlide();                                 // the glide has run its course
    owner.play ({ O::off (64) });
    EXPECT_TRUE (voice.isHeld());
    EXPECT_EQ (voice.playingNote(), 60);
    EXPECT_FLOAT_EQ (voice.getGlideOffset(), 4.0f);

    owner.play ({ O::off (60) });
    EXPECT_FALSE (voice.isHeld());
    EXPECT_TRUE (owner.instrument.getHeldNotes().empty());
    EXPECT_EQ (owner.instrument.getNumPlayingNotes(), 0);

    // Mono mode plays everything on voice 0, so no other voice may have been started at any point.
    for (int i = 1; i < owner.synth.getNumVoices(); ++i)
        EXPECT_EQ (owner.voice (i).starts, 0) << i;
}

TEST (TW_Synthesiser, MonoStackKeepsOneEntryPerKeyAndReturnsOnlyFromTheNewest)
{
    FakeSynthOwner owner;
    owner.setPoly (false);

    // The second press of 60 must not add a second entry, or one release would leave a key on the
    // stack that nobody holds.
    owner.play ({ O::on (60), O::on (60), O::on (62) });
    ASSERT_EQ (owner.instrument.getHeldNotes().size(), 2u);
    EXPECT_EQ (owner.instrument.getHeldNotes()[0].noteNumber, 60);
    EXPECT_FLOAT_EQ (owner.instrument.getHeldNotes()[0].velocity, juce::MPEValue::from7BitInt (100).asUnsignedFloat());

    // Releasing an older key leaves the newest sounding.
    owner.play ({ O::off (60) });
    EXPECT_EQ (owner.voice (0).playingNote(), 62);
    EXPECT_TRUE (owner.voice (0).isHeld());
    ASSERT_EQ (owner.instrument.getHeldNotes().size(), 1u);

    // In poly mode the stack is not kept.
    owner.setPoly (true);
    owner.play ({ O::on (70) });
    // The one entry is still 62, held since mono mode: switching to poly keeps what is there, and
    // 70 is not added.
    EXPECT_EQ (owner.instrument.getHeldNotes().size(), 1u);
}

TEST (TW_Synthesiser, AKeyReleasedWhilePolyNeverComesBackInMono)
{
    FakeSynthOwner owner;
    owner.setPoly (false);
    owner.play ({ O::on (60) });

    // The key goes down in mono and up in poly, so its release has to reach the held-key stack
    // although poly mode adds nothing to it.
    owner.setPoly (true);
    owner.play ({ O::off (60) });
    EXPECT_TRUE (owner.instrument.getHeldNotes().empty());

    owner.setPoly (false);
    // If 60 were still on the stack, releasing 62 would fall back to it and leave voice 0 held
    // with no key down.
    owner.play ({ O::on (62) });
    owner.play ({ O::off (62) });

    EXPECT_EQ (owner.instrument.getNumPlayingNotes(), 0);

    for (int i = 0; i < owner.synth.getNumVoices(); ++i)
        EXPECT_FALSE (owner.voice (i).isHeld()) << i;
}

//==============================================================================
TEST (TW_Synthesiser, PolyNoteInAReleaseTailWaitsTheWindowThenGlidesFromTheRingingVoice)
{
    FakeSynthOwner owner;
    ringNote (owner, 60);
    owner.voice (0).setPitchOffset (0.5f);              // the released note is bent up half a step

    owner.play ({ O::on (64) });
    EXPECT_TRUE (owner.glide.isActive());
    EXPECT_EQ (owner.voicesPlaying (64), 0);

    owner.play();                                       // 10.7 ms: still waiting
    EXPECT_EQ (owner.voicesPlaying (64), 0);

    owner.play();                                       // 21.3 ms >= 15 ms: the window closes
    EXPECT_FALSE (owner.glide.isActive());
    EXPECT_EQ (owner.voice (0).playingNote(), 64);
    EXPECT_TRUE (owner.voice (0).isHeld());
    // The glide starts from the sounding pitch, bend included: 60 + 0.5 - 64 = -3.5, not the -4
    // between the two keys.
    EXPECT_FLOAT_EQ (owner.voice (0).getGlideOffset(), 60.5f - 64.0f);
    EXPECT_EQ (owner.voicesPlaying (64), 1);
}

TEST (TW_Synthesiser, AKeyReleasedInsideTheWindowNeverPlays)
{
    FakeSynthOwner owner;
    ringNote (owner, 60);

    owner.play ({ O::on (64) });
    owner.play ({ O::off (64) });
    owner.play();

    EXPECT_FALSE (owner.glide.isActive());
    EXPECT_EQ (owner.voicesPlaying (64), 0);
    // The single start is the one made by ringNote, so the cancelled note did not restart the
    // ringing voice.
    EXPECT_EQ (owner.voice (0).starts, 1);
}

TEST (TW_Synthesiser, TheSameNoteTakesItsRingingVoiceWithoutAGlide)
{
    FakeSynthOwner owner;
    ringNote (owner, 60);

    owner.play ({ O::on (60) });
    // Two more blocks take the time past the window, so a second start of the note, had one been
    // left waiting, would show in the counts below.
    owner.play();
    owner.play();

    EXPECT_EQ (owner.voice (0).starts, 2);
    EXPECT_TRUE (owner.voice (0).isHeld());
    EXPECT_EQ (owner.voice (0).glideOffsetCalls, 0);
    EXPECT_EQ (owner.voicesPlaying (60), 1);
}

TEST (TW_Synthesiser, PortamentoAtItsMaximumStartsNotesAtOnce)
{
    FakeSynthOwner owner;
    ringNote (owner, 60);
    owner.portamento = 1.0f;

    owner.play ({ O::on (64) });

    EXPECT_FALSE (owner.glide.isActive());
    EXPECT_EQ (owner.voicesPlaying (64), 1);
    EXPECT_TRUE (owner.voice (0).isPlayingButReleased());   // a free voice took it
}

//==============================================================================
TEST (TW_Synthesiser, EveryPendingNotePlaysWhateverTheNumberOfRingingVoices)
{
    struct Case { std::vector<int> ringing, pending; };
    const Case cases[] = {
        { { 60 }, { 62, 67 } },                 // the lower note takes the ringing voice
        { { 60 }, { 62, 64, 67 } },
        { { 48, 60 }, { 50, 52, 55, 62 } },
        { { 48, 55, 60 }, { 50, 51, 52, 53, 62 } },
    };

    for (const auto& c : cases)
    {
        // Twelve voices are more than the largest case needs, so a missing note cannot be blamed
        // on a shortage of voices.
        FakeSynthOwner owner (12);
        owner.portamento = 0.5f;

        // All the notes are pressed before any is released; otherwise a later one would meet a
        // release tail and wait in the window itself.
        for (auto n : c.ringing)
            owner.play ({ O::on (n) });

        for (auto n : c.ringing)
            owner.play ({ O::off (n) });

        // Each note gets a block of its own, so in the longer cases the last ones arrive more than
        // 15 ms after the first: the third comes about 21.3 ms later.
        for (auto n : c.pending)
            owner.play ({ O::on (n) });

        // Two empty blocks are needed for the last note's wait to run out, as one is only 10.7 ms.
        owner.play();
        owner.play();
        ASSERT_FALSE (owner.glide.isActive());

        for (auto n : c.pending)
            EXPECT_EQ (owner.voicesPlaying (n), 1) << c.ringing.size() << " ringing, note " << n;

        int held = 0, glided = 0;

        for (int i = 0; i < owner.synth.getNumVoices(); ++i)
        {
            held += owner.voice (i).isHeld() ? 1 : 0;
            glided += owner.voice (i).glideOffsetCalls;
        }

        EXPECT_EQ (held, (int) c.pending.size());
        // Each ringing voice gives one glide at most, and the notes left over start without one: 3
        // ringing and 5 pending make 3 glides, 1 and 2 make 1.
        EXPECT_EQ (glided, (int) std::min (c.ringing.size(), c.pending.size()));
    }
}

TEST (TW_Synthesiser, TwoPendingNotesAndOneRingingVoiceGiveTheRingingVoiceToTheLowerNote)
{
    FakeSynthOwner owner;
    ringNote (owner, 60);

    // The higher note is sent first, so handing out the ringing voice in order of arrival would
    // give it to 67 and fail.
    owner.play ({ O::on (67), O::on (62) });
    owner.play();
    owner.play();

    EXPECT_EQ (owner.voice (0).playingNote(), 62);
    EXPECT_FLOAT_EQ (owner.voice (0).getGlideOffset(), -2.0f);
    EXPECT_EQ (owner.voicesPlaying (67), 1);
}

TEST (TW_Synthesiser, AVoiceTakenBeforeTheWindowClosesIsNotTakenAgain)
{
    // With just two voices, 64 has to land on voice 1; taking voice 0 at the close would cut off
    // 72.
    FakeSynthOwner owner (2);
    ringNote (owner, 60);

    owner.play ({ O::on (64) });            // waits: voice 0 rings
    owner.voice (0).finishRelease();        // the release ends inside the window
    owner.play ({ O::on (72) });            // nothing rings now: starts at once, on voice 0
    ASSERT_EQ (owner.voice (0).playingNote(), 72);
    owner.play();

    EXPECT_EQ (owner.voice (0).playingNote(), 72);
    EXPECT_EQ (owner.voice (1).playingNote(), 64);
}

//==============================================================================
TEST (TW_Synthesiser, PitchWheelMovesThePitchBendValueByWholeSteps)
{
    FakeSynthOwner owner;

    // The centre position 8192 / 16383 is slightly above 0.5, but 0.5 * 16383 = 8191.5 rounds to
    // the same step, so the value is left alone and no write is counted.
    owner.play ({ juce::MidiMessage::pitchWheel (5, 8192) });
    EXPECT_EQ (owner.pitchBendSets, 0);
    EXPECT_FLOAT_EQ (owner.pitchBend, 0.5f);

    owner.play ({ juce::MidiMessage::pitchWheel (5, 8193) });
    EXPECT_EQ (owner.pitchBendSets, 1);
    EXPECT_FLOAT_EQ (owner.pitchBend, 8193.0f / 16383.0f);

    // Repeating a position writes nothing, so the count stays at 1.
    owner.play ({ juce::MidiMessage::pitchWheel (5, 8193) });
    EXPECT_EQ (owner.pitchBendSets, 1);

    owner.play ({ juce::MidiMessage::pitchWheel (1, 0) });
    EXPECT_FLOAT_EQ (owner.pitchBend, 0.0f);
}

TEST (TW_Synthesiser, InMPEModeOnlyTheMasterChannelsPitchWheelMovesThePitchBendValue)
{
    FakeSynthOwner owner;
    juce::MPEZoneLayout layout;
    // The lower zone has channel 1 as its master and channels 2 to 16 for the notes, with bend
    // ranges of 48 semitones per note and 2 for the master.
    layout.setLowerZone (15, 48, 2);
    owner.synth.setZoneLayout (layout);

    // A bend on channel 2 belongs to the note on that channel, so the shared value must not move
    // even at full deflection.
    owner.play ({ O::on (60, 2), juce::MidiMessage::pitchWheel (2, 16383) });
    EXPECT_EQ (owner.pitchBendSets, 0);

    owner.play ({ juce::MidiMessage::pitchWheel (1, 16383) });
    EXPECT_EQ (owner.pitchBendSets, 1);
    EXPECT_FLOAT_EQ (owner.pitchBend, 1.0f);
}

//==============================================================================
TEST (TW_Synthesiser, NotesGlidesAndTheWindowMakeNoAllocationOnTheAudioThread)
{
    FakeSynthOwner owner (12);
    owner.portamento = 0.5f;

    // JUCE's instrument resizes its note list when the count of sounding notes passes its last
    // high or falls below half its room: a held chord (4 to 8 notes) keeps it steady, as a
    // player's held hand does. The chord is pressed in mono mode, so the held-key stack has it.
    const auto pressChord = [&owner]
    {
        owner.setPoly (false);
        owner.play ({ O::on (30), O::on (31), O::on (32), O::on (33), O::on (34) });
    };

    // One pass through poly notes, window glides, a release inside the window, wheel moves and
    // mono retriggers. It ends with the keys it pressed released again, so it can be repeated from
    // the same state.
    const auto cycle = [&owner]
    {
        owner.setPoly (true);
        owner.play ({ O::on (60), O::on (64) });
        // The wheel goes to 9000 here and to 8000 later, so each pass really changes the value
        // twice instead of repeating a position.
        owner.play ({ O::off (64), juce::MidiMessage::pitchWheel (1, 9000) });
        owner.play ({ O::off (60) });
        owner.play ({ O::on (62), O::on (67), O::on (72) });     // the window opens
        owner.play ({ O::off (72) });                             // released inside it
        owner.play();                                             // it closes
        owner.play ({ O::off (62), O::off (67), juce::MidiMessage::pitchWheel (1, 8000) });

        owner.setPoly (false);
        owner.play ({ O::on (60), O::on (64) });
        owner.play ({ O::off (64) });
        owner.play ({ O::off (60) });

        // Tails left ringing would make the next pass's first notes wait in the window, which
        // would change the number of glides.
        for (int i = 0; i < owner.synth.getNumVoices(); ++i)
            if (owner.voice (i).isPlayingButReleased())
                owner.voice (i).finishRelease();
    };

    // The counts only grow, so the caller takes the difference between two readings.
    const auto glides = [&owner]
    {
        int count = 0;

        for (int i = 0; i < owner.synth.getNumVoices(); ++i)
            count += owner.voice (i).glideOffsetCalls + owner.voice (i).glideFromPreviousCalls;

        return count;
    };

    std::size_t allocations = 0;
    int glidesInCycle = 0;

    runOnAudioThread ([&]
    {
        pressChord();
        // Two passes run before the count begins, so that storage which grows on first use has
        // already done so.
        cycle();
        cycle();

        const auto before = glides();
        const AllocationCounter counter;
        cycle();
        allocations = counter.count();
        glidesInCycle = glides() - before;
    });

    // The allocation check applies only where the counter is at work; the glide and note checks
    // below run in any case.
    if (AllocationCounter::isCounting())
        EXPECT_EQ (allocations, 0u);

    // Notes 62 and 67 glide from the tails of 60 and 64. In mono, 60 glides from the chord's 34,
    // 64 from 60, then the releases go back to 60 and to 34.
    EXPECT_EQ (glidesInCycle, 2 + 4);   // two window glides, four mono retriggers
    EXPECT_EQ (owner.instrument.getHeldNotes().size(), 5u);
    EXPECT_EQ (owner.instrument.getNumPlayingNotes(), 5);
}

TEST (TW_Synthesiser, AFullPendingListStartsFurtherNotesAtOnce)
{
    FakeSynthOwner owner (4);
    ringNote (owner, 60);

    // More notes than the window holds arrive at once (as a burst of MIDI can).
    owner.midi.clear();

    // The channel goes up after every 128 notes, so each event is a distinct key: number 130 is
    // note 2 on channel 2. All sit at sample 0, so no waiting time passes between them.
    for (int i = 0; i < (int) GlideState::maxRecords + 2; ++i)
        owner.midi.addEvent (O::on (i % 128, 1 + i / 128), 0);

    owner.synth.renderNextBlock (owner.buffer, owner.midi, 0, O::blockSize);
    EXPECT_EQ (owner.glide.getPendingNotes().size(), GlideState::maxRecords);

    int held = 0;

    for (int i = 0; i < owner.synth.getNumVoices(); ++i)
        held += owner.voice (i).isHeld() ? 1 : 0;

    // The ringing voice is released and the listed notes are still waiting, so a held voice can
    // only come from a note that found the list full.
    EXPECT_GT (held, 0);
}
