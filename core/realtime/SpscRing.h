#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Where a single-producer, single-consumer ring writes and reads: the two indices into a ring of
    slots that the queue built on it keeps in an array of its own (SpscQueue, LockFreeQueue).

    The producer owns the write index and the consumer the read index. Each side publishes its
    index with release after the slots it wrote or read, and loads the other's with acquire, so the
    values in the slots a side sees published are the ones the other side put there. Equal indices
    mean empty; the producer stops one slot short of the consumer, so a ring of numSlots slots holds
    at most numSlots - 1 values and full is never mistaken for empty.

    One value at a time goes through a Claim (a push: claimWrite, fill the slot, publishWrite; a
    pop: claimRead, take the slot's value, publishRead); several at once from getWriteIndex or
    getReadIndex, slotAfter wrapping, and publishWrite or publishRead with their count.

    Threads: one producer calls claimWrite, getWriteIndex, getFreeSpace and publishWrite; one
    consumer calls claimRead, getReadIndex and publishRead; getNumReady may be asked from either.
    reset must not overlap either side. Nothing here waits or allocates; every call is a few
    inline instructions (one value pushed or popped: two loads, a compare and a store).
*/
class SpscRing
{
public:
    explicit SpscRing (int numSlotsWanted = 2) noexcept { reset (numSlotsWanted); }

    /** Empties the ring and gives it numSlots slots (at least two), numSlots - 1 for values. */
    void reset (int numSlotsWanted) noexcept
    {
        numSlots = juce::jmax (2, numSlotsWanted);
        readIndex.store (0);
        writeIndex.store (0);
    }

    int getNumSlots() const noexcept                   { return numSlots; }

    /** The most values the ring holds at once: one slot always stays free. */
    int getCapacity() const noexcept                   { return numSlots - 1; }

    /** The values written and not yet read. Exact for the consumer; for the producer, values
        the consumer is reading meanwhile may still be counted.
    */
    int getNumReady() const noexcept
    {
        return distance (readIndex.load (std::memory_order_acquire), writeIndex.load (std::memory_order_acquire));
    }

    /** The slot count slots after index, wrapping at the ring's end (0 <= count <= numSlots). */
    int slotAfter (int index, int count) const noexcept
    {
        const auto next = index + count;
        return next >= numSlots ? next - numSlots : next;
    }

    //==============================================================================
    /** One slot a side may use now (when granted), and where that side's index moves once it has
        used it. The move is worked out with the claim, so that a push or a pop of one value loads
        each index once and wraps once.
    */
    struct Claim
    {
        int slot = 0, next = 0;
        bool granted = false;
    };

    //==============================================================================
    /** Producer: the slot the next value goes into; not granted while the ring is full. */
    Claim claimWrite() const noexcept
    {
        const auto w = writeIndex.load (std::memory_order_relaxed);
        const auto next = nextSlot (w);
        return { w, next, next != readIndex.load (std::memory_order_acquire) };
    }

    /** Producer: the slot the next value goes into, whether or not there is room. */
    int getWriteIndex() const noexcept                 { return writeIndex.load (std::memory_order_relaxed); }

    /** Producer: how many values fit now. */
    int getFreeSpace() const noexcept
    {
        return numSlots - 1 - distance (readIndex.load (std::memory_order_acquire),
                                        writeIndex.load (std::memory_order_relaxed));
    }

    /** Producer: hands the consumer the value written to the slot claimWrite granted. */
    void publishWrite (const Claim& claim) noexcept
    {
        jassert (claim.granted && claim.slot == writeIndex.load (std::memory_order_relaxed));
        writeIndex.store (claim.next, std::memory_order_release);
    }

    /** Producer: hands the consumer the count values written from slot `first` on (wrapping).
        `first` is the slot getWriteIndex gave; count is at most the free space.
    */
    void publishWrite (int first, int count) noexcept
    {
        jassert (first == writeIndex.load (std::memory_order_relaxed) && count <= getFreeSpace());
        writeIndex.store (slotAfter (first, count), std::memory_order_release);
    }

    //==============================================================================
    /** Consumer: the slot of the oldest value; not granted while the ring is empty. */
    Claim claimRead() const noexcept
    {
        const auto r = readIndex.load (std::memory_order_relaxed);
        return { r, nextSlot (r), r != writeIndex.load (std::memory_order_acquire) };
    }

    /** Consumer: the slot of the oldest value, whether or not one is ready. */
    int getReadIndex() const noexcept                  { return readIndex.load (std::memory_order_relaxed); }

    /** Consumer: frees the slot claimRead granted, its value taken, for the producer. */
    void publishRead (const Claim& claim) noexcept
    {
        jassert (claim.granted && claim.slot == readIndex.load (std::memory_order_relaxed));
        readIndex.store (claim.next, std::memory_order_release);
    }

    /** Consumer: frees the count slots read (or passed over) from slot `first` on (wrapping) for
        the producer. `first` is the slot getReadIndex gave; count is at most the number ready.
    */
    void publishRead (int first, int count) noexcept
    {
        jassert (first == readIndex.load (std::memory_order_relaxed) && count <= getNumReady());
        readIndex.store (slotAfter (first, count), std::memory_order_release);
    }

private:
    int nextSlot (int index) const noexcept            { return index + 1 == numSlots ? 0 : index + 1; }
    int distance (int from, int to) const noexcept     { return to >= from ? to - from : numSlots - (from - to); }

    int numSlots = 2;
    std::atomic<int> readIndex { 0 }, writeIndex { 0 };

    JUCE_DECLARE_NON_COPYABLE (SpscRing)
};
