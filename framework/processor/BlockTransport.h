#pragma once

#include "framework/processor/CustomPlayHead.h"

/** The transport of one processor block as its voices' modulation reads it: tempo, time
    signature, bar length and the position where the block starts, taken from the play head's
    position once when the block opens, so that every voice of the block reads these few numbers
    instead of copying the play head's whole position for itself.

    A processor opens it around the rendering of its voices (ScopedBlock); a voice rendered
    outside such a block (no processor, or a play head other than the one the block read) reads
    the play head itself through read().

    Threads: the audio thread only (open, close and the voices' lookups). Never allocates, locks
    or waits.
*/
class BlockTransport
{
public:
    /** What a voice needs of the transport. */
    struct Values
    {
        double tempo = 120.0;                   // the play head's tempo, 120 when none or not above 0
        bool hasPosition = false;               // false: the fields below keep their defaults
        bool hasTimeSignature = false;
        int beatsPerBar = 4;                    // the time signature's numerator, when there is one
        double barLengthInQuarterNotes = 4.0;
        double ppqPosition = 0.0;               // where the block starts, in quarter notes
    };

    /** The values of the play head's position now. */
    static Values read (const CustomPlayHead& playHead) noexcept;

    /** Reads the play head's position for the block's voices. */
    void open (const CustomPlayHead& playHead) noexcept;

    /** The block is over: voices read the play head themselves again. */
    void close() noexcept                                      { source = nullptr; }

    /** The block's values, while open and read from playHead; otherwise null. */
    const Values* valuesFor (const CustomPlayHead& playHead) const noexcept
    {
        return source == &playHead ? &values : nullptr;
    }

    /** Opens the transport for the length of a scope (nothing with no play head). */
    class ScopedBlock
    {
    public:
        ScopedBlock (BlockTransport& t, const CustomPlayHead* playHead) noexcept : transport (t)
        {
            if (playHead != nullptr)
                transport.open (*playHead);
        }

        ~ScopedBlock()                                          { transport.close(); }

    private:
        BlockTransport& transport;

        JUCE_DECLARE_NON_COPYABLE (ScopedBlock)
    };

private:
    Values values;
    const CustomPlayHead* source = nullptr;
};
