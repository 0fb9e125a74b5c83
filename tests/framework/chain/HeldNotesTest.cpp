/*
 * Checks how a HeldNotes object keeps note-ons and note-offs paired when some blocks are skipped
 * instead of delivered. Each test builds its input with midiOf, passes it to deliver or skip, and
 * reads the output back through notesOf as signed numbers. The object carries its held and owed
 * notes from one call to the next, so the order of the calls is part of each case.
 */
#include "framework/chain/HeldNotes.h"

#include <gtest/gtest.h>

namespace
{
    juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        // Gives each message its own sample position, so three messages land at 0, 1 and 2 and
        // keep their order.
        int t = 0;

        for (const auto& m : messages)
            midi.addEvent (m, t++);

        return midi;
    }

    /** The note events of a buffer as +note (on) and -note (off), in order. */
    std::vector<int> notesOf (const juce::MidiBuffer& midi)
    {
        std::vector<int> notes;

        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();

            if (m.isNoteOn())        notes.push_back (m.getNoteNumber());
            else if (m.isNoteOff())  notes.push_back (-m.getNoteNumber());
        }

        return notes;
    }
}

TEST (HeldNotes, NoteOffsOfSkippedBlocksArriveFirstInTheNextBlock)
{
    HeldNotes notes;
    juce::MidiBuffer out;

    notes.deliver (midiOf ({ juce::MidiMessage::noteOn (1, 60, 0.8f), juce::MidiMessage::noteOn (1, 64, 0.8f) }), out, 512);
    EXPECT_EQ (notesOf (out), (std::vector<int> { 60, 64 }));
    EXPECT_EQ (notes.getNumHeld(), 2);

    // Skipped: the off of 60 is owed, the on of 67 never reaches the processor.
    notes.skip (midiOf ({ juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOn (1, 67, 0.8f) }));
    EXPECT_EQ (notes.getNumOwed(), 1);

    out.clear();
    notes.deliver (midiOf ({ juce::MidiMessage::noteOff (1, 67), juce::MidiMessage::noteOff (1, 64) }), out, 512);
    EXPECT_EQ (notesOf (out), (std::vector<int> { -60, -64 })) << "67 never sounded: its off is dropped";
    EXPECT_EQ (notes.getNumHeld(), 0);
    EXPECT_EQ (notes.getNumOwed(), 0);
}

TEST (HeldNotes, AReplacedProcessorIsOwedNothing)
{
    HeldNotes notes;
    juce::MidiBuffer out;
    notes.deliver (midiOf ({ juce::MidiMessage::noteOn (2, 50, 0.8f) }), out, 512);
    notes.skip (midiOf ({ juce::MidiMessage::noteOff (2, 50) }));
    notes.forgetAll();

    out.clear();
    // One event in and one event out shows that no late off for note 50 was put ahead of the
    // controller.
    notes.deliver (midiOf ({ juce::MidiMessage::controllerEvent (2, 1, 3) }), out, 512);
    EXPECT_EQ (out.getNumEvents(), 1);
    EXPECT_EQ (notes.getNumOwed(), 0);
}
