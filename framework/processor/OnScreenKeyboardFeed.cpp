#include "framework/processor/OnScreenKeyboardFeed.h"

namespace
{
    /** The feed whose incoming notes this thread is playing into the keyboard state now. */
    thread_local const OnScreenKeyboardFeed* showingIncoming = nullptr;

    constexpr juce::uint8 noteOnStatus = 0x90, noteOffStatus = 0x80;
}

OnScreenKeyboardFeed::OnScreenKeyboardFeed (juce::MidiKeyboardState& s)
    : state (s)
{
    state.addListener (this);
}

OnScreenKeyboardFeed::~OnScreenKeyboardFeed()
{
    state.removeListener (this);
}

//==============================================================================
void OnScreenKeyboardFeed::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (showingIncoming != this)
        queue ((juce::uint8) (noteOnStatus | ((channel - 1) & 15)), note, velocity);
}

void OnScreenKeyboardFeed::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (showingIncoming != this)
        queue ((juce::uint8) (noteOffStatus | ((channel - 1) & 15)), note, 0.0f);
}

void OnScreenKeyboardFeed::queue (juce::uint8 status, int note, float velocity)
{
    NoteEvent e;
    e.timeMs = juce::Time::getMillisecondCounter();
    e.status = status;
    e.note = (juce::uint8) (note & 127);
    e.velocity = (status & 0xf0) == noteOnStatus ? juce::jmax ((juce::uint8) 1, juce::MidiMessage::floatValueToMidiByte (velocity)) : 0;

    // A lost note-off would hang its note: the next block releases all the keyboard's notes.
    if (! outward.push (e) && (status & 0xf0) == noteOffStatus)
        releaseAllRequested.store (true);
}

//==============================================================================
void OnScreenKeyboardFeed::addKeyboardNotes (juce::MidiBuffer& midi, juce::uint32 nowMs) noexcept
{
    // Notes that arrived as MIDI go to the display first (the raw bytes: no message is built).
    for (const auto metadata : midi)
    {
        if (metadata.numBytes != 3)
            continue;

        const auto kind = metadata.data[0] & 0xf0;

        if (kind == noteOnStatus || kind == noteOffStatus)
        {
            NoteEvent e;
            e.timeMs = nowMs;
            e.status = metadata.data[0];
            e.note = metadata.data[1];
            e.velocity = kind == noteOnStatus ? metadata.data[2] : 0;
            inward.push (e);   // display only: a full queue drops
        }
    }

    if (releaseAllRequested.exchange (false))
        releaseHeldNotes (midi);

    outward.popAll ([&] (const NoteEvent& e)
    {
        const auto channel = (size_t) (e.status & 15);
        const auto isOn = (e.status & 0xf0) == noteOnStatus;

        // A note-on that waited while no block ran is stale: only its release still matters.
        if (isOn && nowMs - e.timeMs > maxNoteAgeMs)
            return;

        const juce::uint8 bytes[] = { e.status, e.note, e.velocity };
        midi.addEvent (bytes, 3, 0);
        held[channel].set (e.note, isOn);
    });
}

void OnScreenKeyboardFeed::addKeyboardNotes (juce::MidiBuffer& midi) noexcept
{
    // A note queued after this look, or a release asked for after it, is taken by the next block
    // as it would be had it come just after this block's.
    if (midi.isEmpty() && outward.getNumReady() == 0 && ! releaseAllRequested.load())
        return;

    addKeyboardNotes (midi, juce::Time::getMillisecondCounter());
}

void OnScreenKeyboardFeed::releaseHeldNotes (juce::MidiBuffer& midi) noexcept
{
    for (size_t channel = 0; channel < held.size(); ++channel)
    {
        if (held[channel].none())
            continue;

        for (int note = 0; note < 128; ++note)
        {
            if (! held[channel].test ((size_t) note))
                continue;

            const juce::uint8 bytes[] = { (juce::uint8) (noteOffStatus | channel), (juce::uint8) note, 0 };
            midi.addEvent (bytes, 3, 0);
        }

        held[channel].reset();
    }
}

//==============================================================================
int OnScreenKeyboardFeed::showIncomingNotes()
{
    const auto* previous = showingIncoming;
    showingIncoming = this;

    const auto count = inward.popAll ([this] (const NoteEvent& e)
    {
        const auto channel = (e.status & 15) + 1;

        if ((e.status & 0xf0) == noteOnStatus && e.velocity > 0)
            state.noteOn (channel, e.note, (float) e.velocity / 127.0f);
        else
            state.noteOff (channel, e.note, 0.0f);
    });

    showingIncoming = previous;
    return count;
}
