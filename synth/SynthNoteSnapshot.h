#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

/** What the synthesiser's displays show of the notes, as the audio thread saw them at the end of
    its last block: every held note's pitch (its note number plus its pitch bend, in semitones),
    pressure and timbre (0..1), and the pitch of the note the display voice plays (when it plays
    one). Published whole once per block (SeqLockValue), so a display never reads the instrument
    or the voices.
*/
struct SynthNoteSnapshot
{
    static constexpr int maxNotes = 16;

    struct Note
    {
        float pitch = 0.0f, pressure = 0.0f, timbre = 0.0f;
    };

    std::array<Note, maxNotes> notes {};
    int numNotes = 0;
    bool hasDisplayNote = false;
    float displayPitch = 0.0f;

    /** The same notes and display pitch, bit for bit (-0 and 0 apart), ignoring the padding. */
    bool sameAs (const SynthNoteSnapshot& other) const noexcept
    {
        static_assert (sizeof (Note) == 3 * sizeof (float));
        return numNotes == other.numNotes && hasDisplayNote == other.hasDisplayNote
            && std::bit_cast<std::uint32_t> (displayPitch) == std::bit_cast<std::uint32_t> (other.displayPitch)
            && std::memcmp (notes.data(), other.notes.data(), sizeof (notes)) == 0;
    }
};
