#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bitset>

/** The notes that the processor of an effect slot has been given, and the note-offs it is owed.

    A slot that sits out a block (its lock busy with a swap, held out of the chain for a restore)
    must not lose the note-offs of that block, or notes hang; and it must never pass a note-off
    for a note its processor did not receive, or the processor counts more notes off than on.
    deliver() copies a processed block's MIDI (owed note-offs first), skip() keeps a skipped
    block's note-offs for later. Nothing allocates as long as the destination buffer holds the
    block's events plus maxOwedPerBlock note-offs.

    Threads: the audio thread only (forgetAll too: the slot asks for it through a flag).
*/
class HeldNotes
{
public:
    /** The most owed note-offs put in front of one block; the rest follow in the next blocks. */
    static constexpr int maxOwedPerBlock = 128;

    /** Appends to out the owed note-offs (at sample 0) and the events of in before numSamples,
        marking note-ons as held and dropping note-offs of notes not held.
    */
    void deliver (const juce::MidiBuffer& in, juce::MidiBuffer& out, int numSamples) noexcept
    {
        deliverOwed (out);

        for (const auto metadata : in)
        {
            if (metadata.samplePosition >= numSamples)
                break;

            if (metadata.numBytes <= 3 && ! track (metadata.data, metadata.numBytes))
                continue;

            out.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
        }
    }

    /** A block the processor does not see: the note-offs of held notes become owed. */
    void skip (const juce::MidiBuffer& in) noexcept
    {
        for (const auto metadata : in)
        {
            if (metadata.numBytes < 3 || ! isNoteOff (metadata.data))
                continue;

            const auto channel = metadata.data[0] & 0x0f, note = metadata.data[1] & 0x7f;

            if (held[(size_t) channel][(size_t) note])
            {
                held[(size_t) channel].reset ((size_t) note);
                owed[(size_t) channel].set ((size_t) note);
                ++numOwed;
            }
        }
    }

    /** The processor was replaced: nothing is held or owed any more. */
    void forgetAll() noexcept
    {
        for (auto& c : held)  c.reset();
        for (auto& c : owed)  c.reset();
        numOwed = 0;
    }

    int getNumHeld() const noexcept
    {
        size_t n = 0;

        for (const auto& c : held)
            n += c.count();

        return (int) n;
    }

    int getNumOwed() const noexcept                 { return numOwed; }

private:
    static bool isNoteOn (const juce::uint8* d) noexcept    { return (d[0] & 0xf0) == 0x90 && d[2] != 0; }
    static bool isNoteOff (const juce::uint8* d) noexcept   { return (d[0] & 0xf0) == 0x80 || ((d[0] & 0xf0) == 0x90 && d[2] == 0); }

    /** Updates the held notes for a short event; false when the event must not be passed on. */
    bool track (const juce::uint8* data, int numBytes) noexcept
    {
        if (numBytes < 3)
            return true;

        const auto channel = (size_t) (data[0] & 0x0f), note = (size_t) (data[1] & 0x7f);

        if (isNoteOn (data))
        {
            held[channel].set (note);
            return true;
        }

        if (! isNoteOff (data))
            return true;

        if (owed[channel][note])
        {
            // Its note-off has already gone (or goes) in front of this block.
            return false;
        }

        const bool wasHeld = held[channel].test (note);
        held[channel].reset (note);
        return wasHeld;
    }

    void deliverOwed (juce::MidiBuffer& out) noexcept
    {
        auto budget = maxOwedPerBlock;

        for (size_t channel = 0; channel < 16 && numOwed > 0; ++channel)
        {
            for (size_t note = 0; note < 128 && owed[channel].any(); ++note)
            {
                if (! owed[channel][note])
                    continue;

                if (budget-- == 0)
                    return;

                const juce::uint8 bytes[3] = { (juce::uint8) (0x80 | channel), (juce::uint8) note, 0 };
                out.addEvent (bytes, 3, 0);
                owed[channel].reset (note);
                --numOwed;
            }
        }
    }

    std::array<std::bitset<128>, 16> held, owed;
    int numOwed = 0;
};
