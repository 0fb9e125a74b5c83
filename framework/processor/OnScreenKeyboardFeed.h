#pragma once

#include "core/realtime/SpscQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <bitset>

/** Carries the notes of a processor's on-screen keyboard state to its audio thread, and the notes
    the processor receives back to the keyboard state for display, without the audio thread
    taking the keyboard state's lock.

    Outward (keys played on screen): the feed listens to the keyboard state and queues every note
    it announces; the audio thread adds the queued notes to its block at the start of the next
    block (addKeyboardNotes). A note-on older than half a second when its block comes (no audio
    ran meanwhile) is dropped, as JUCE's own keyboard state does; note-offs are always delivered.
    Should the queue be full when a note-off arrives, the next block releases every note the
    keyboard started instead.

    Inward (notes arriving as MIDI): the audio thread queues them (showIncomingNotes reads them on
    the message thread into the keyboard state, which lights the keys) and they are not sent back.

    Threads: the keyboard state's callers (serialised by the state's own lock) produce the outward
    queue; the audio thread calls addKeyboardNotes; the message thread calls showIncomingNotes.
    Nothing here allocates after construction or waits.
*/
class OnScreenKeyboardFeed : private juce::MidiKeyboardState::Listener
{
public:
    explicit OnScreenKeyboardFeed (juce::MidiKeyboardState& state);
    ~OnScreenKeyboardFeed() override;

    /** Audio thread: queues the block's incoming notes for the display, then adds the keyboard's
        queued notes at the block's first sample. nowMs is the millisecond counter now.
    */
    void addKeyboardNotes (juce::MidiBuffer& midi, juce::uint32 nowMs) noexcept;

    /** The same with the millisecond counter read now, and read only for a block that has notes
        to stamp or to take: a block with no MIDI and nothing queued (most blocks) costs three
        loads.
    */
    void addKeyboardNotes (juce::MidiBuffer& midi) noexcept;

    /** Message thread: plays the notes that arrived as MIDI into the keyboard state (which does
        not feed them back). Returns how many.
    */
    int showIncomingNotes();

    /** Keyboard notes queued and not yet taken by a block. */
    int getNumPendingNotes() const noexcept                  { return outward.getNumReady(); }

    /** How old a queued note-on may be when its block takes it. */
    static constexpr juce::uint32 maxNoteAgeMs = 500;

private:
    struct NoteEvent
    {
        juce::uint32 timeMs = 0;
        juce::uint8 status = 0, note = 0, velocity = 0;
    };

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void queue (juce::uint8 status, int note, float velocity);
    void releaseHeldNotes (juce::MidiBuffer& midi) noexcept;

    juce::MidiKeyboardState& state;
    SpscQueue<NoteEvent> outward { 256 }, inward { 256 };
    std::atomic<bool> releaseAllRequested { false };

    // Audio thread only: the notes (per channel) this feed started and has not released.
    std::array<std::bitset<128>, 16> held;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnScreenKeyboardFeed)
};
