#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/** A single-producer, single-consumer queue of floats from the audio thread to a display.

    Threads: push and pushValue are called by one producer (the audio thread), getNumReady, read and
    readLatest by one consumer at a time. Neither side locks or waits: a full queue drops the newest
    values. setSize must not overlap a push or a read; owners call it while no block is processed.

    At most capacity - 1 values are queued at once (one slot of the FIFO always stays free). A new
    queue has a capacity of 1000.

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
        const auto w = writeIndex.load (std::memory_order_relaxed);
        const auto next = w + 1 == numSlots ? 0 : w + 1;

        if (next == readIndex.load (std::memory_order_acquire))
            return;

        slots[(size_t) w] = value;
        writeIndex.store (next, std::memory_order_release);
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
    int getCapacity() const noexcept               { return numSlots; }

private:
    /** Copies count values from the ring, starting at slot `from`, wrapping at its end. */
    void copyOut (int from, float* dest, int count) const noexcept;

    // A ring of numSlots slots: the reader owns readIndex, the writer writeIndex; each publishes
    // its index after the values it read or wrote (release), and reads the other's with acquire.
    // Equal indices mean empty; the writer stops one slot short of the reader.
    std::vector<float> slots;
    int numSlots = 0;
    std::atomic<int> readIndex { 0 }, writeIndex { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockFreeQueue)
};
