/*
 * Checks that the MIDI history keeps a limited number of recent messages, newest first, and that
 * the monitor turns a click's height into the message of that row.
 */
#include <gtest/gtest.h>

#include "gui/controls/MidiMonitor.h"

TEST (MidiMonitor, AClickSelectsTheMessageOfTheRowPaintedThere)
{
    auto shared = std::make_shared<MySharedData>();

    // The newest note, 24, belongs to row 0, so row 3 must give 21.
    for (int note = 0; note < 25; ++note)
        shared->midiHistory.record (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));

    MidiMonitor monitor (shared);
    monitor.setSize (200, MidiMonitor::rowHeight * MidiMonitor::numRows);

    for (int row = 0; row < MidiMonitor::numRows; ++row)
    {
        // The first and last pixel of a row must both select it, which catches rounding at the
        // edges.
        for (auto offset : { 0, MidiMonitor::rowHeight - 1 })
        {
            monitor.selectRowAt (row * MidiMonitor::rowHeight + offset);
            EXPECT_EQ (monitor.selected.getNoteNumber(), 24 - row) << "row " << row << " offset " << offset;
        }
    }
}

TEST (MidiMonitor, RowsBeyondTheHistorySelectTheEmptyMessage)
{
    auto shared = std::make_shared<MySharedData>();
    shared->midiHistory.record (juce::MidiMessage::controllerEvent (3, 7, 100));

    MidiMonitor monitor (shared);
    // A height of 5 falls in the first row, which holds the only message.
    monitor.selectRowAt (5);
    EXPECT_TRUE (monitor.selected.isController());

    monitor.selectRowAt (MidiMonitor::rowHeight * 3);
    EXPECT_FALSE (monitor.selected.isController());
    EXPECT_FALSE (monitor.selected.isNoteOnOrOff());
}

TEST (MidiHistory, KeepsTheNewestTwentyAndIgnoresLongMessages)
{
    MidiHistory history;
    EXPECT_EQ (history.getNumMessages(), 0);
    EXPECT_EQ (history.getNewestIndex(), -1);

    // Of controllers 0 to 29 the newest twenty remain, so index 0 is 29 and index 19 is 10.
    for (int cc = 0; cc < 30; ++cc)
        history.record (juce::MidiMessage::controllerEvent (1, cc, 1));

    // If this were kept, it would take index 0 from controller 29.
    history.record (juce::MidiMessage::createSysExMessage ("abcd", 4));

    EXPECT_EQ (history.getNumMessages(), MidiHistory::capacity);
    EXPECT_EQ (history.getRecent (0).getControllerNumber(), 29);
    EXPECT_EQ (history.getRecent (19).getControllerNumber(), 10);
    EXPECT_EQ (history.getRecent (20).getRawDataSize(), juce::MidiMessage().getRawDataSize());
}
