#pragma once

#include "core/realtime/SpscRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A single-producer, single-consumer queue of floats from the audio thread to a display.

    Threads: push and pushValue are called by one producer (the audio thread), getNumReady, read and
    readLatest by one consumer at a time. Neither side locks or waits: a full queue drops the newest
    values. setSize must not overlap a push or a read; owners call it while no block is processed.

    The values sit in a ring of slots whose indices SpscRing keeps (the same ring SpscQueue is
    built on). At most capacity - 1 values are queued at once (one slot of the ring always stays
    free). A new queue has a capacity of 1000.

    Held through ReferenceCountedObjectPtr: the producer owns one reference and a reader takes one
    for as long as it reads, so a queue its owner replaces stays alive until the reader lets go.
*/
class LockFreeQueue : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LockFreeQueue>;

    LockFreeQueue();
    ~LockFreeQueue() override = default;

    //==============================================================================
    /** Appends a block, keeping its newest capacity - 1 values and dropping what does not fit. */
    void push (const float* data, int numValues) noexcept;

    /** Appends one value, or drops it when the queue is full. Inline: sources push a display
        value every block.
    */
    void pushValue (float value) noexcept
    {
        const auto claim = indices.claimWrite();

        if (! claim.granted)
            return;

        slots[(size_t) claim.slot] = value;
        indices.publishWrite (claim);
    }

    //==============================================================================
    /** The number of values waiting to be read. */
    int getNumReady() const noexcept;

    /** Moves up to numValues of the oldest values into dest. */
    void read (float* dest, int numValues) noexcept;

    /** Drains the queue into a circular array owned by the reader, starting at writeIndexInRing.

        When more values are ready than the ring holds, the oldest are discarded. Returns the number
        of values written; the caller advances its write index by that, modulo the ring's size.
        Returns 0 for a negative index or an empty ring.
    */
    int readLatest (juce::Array<float>& ring, int writeIndexInRing) noexcept;

    //==============================================================================
    /** Empties the queue and gives it room for numSlots - 1 values. Allocates. */
    void setSize (int numSlots);

    /** The number of slots (one more than the values it can hold). */
    int getCapacity() const noexcept               { return indices.getNumSlots(); }

private:
    /** Copies count values from the ring, starting at slot `from`, wrapping at its end. */
    void copyOut (int from, float* dest, int count) const noexcept;

    // The values, one per slot; the indices say which slots the writer and the reader are at.
    std::vector<float> slots;
    SpscRing indices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockFreeQueue)
};
