#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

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

    /** Appends one value, or drops it when the queue is full. */
    void pushValue (float value) noexcept;

    //==============================================================================
    /** The number of values waiting to be read. */
    int getNumReady() const noexcept;

    /** Moves up to numValues of the oldest values into dest. */
    void read (float* dest, int numValues) noexcept;

    /** Drains the queue into a circular array owned by the reader, starting at writeIndex.

        When more values are ready than the ring holds, the oldest are discarded. Returns the number
        of values written; the caller advances its write index by that, modulo the ring's size.
        Returns 0 for a negative index or an empty ring.
    */
    int readLatest (juce::Array<float>& ring, int writeIndex) noexcept;

    //==============================================================================
    /** Empties the queue and gives it room for numSlots - 1 values. Allocates. */
    void setSize (int numSlots);

    int getCapacity() const noexcept               { return fifo->getTotalSize(); }

private:
    std::unique_ptr<juce::AbstractFifo> fifo;
    juce::Array<float> buffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockFreeQueue)
};
