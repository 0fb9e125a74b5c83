#pragma once

#include <juce_core/juce_core.h>

#include <type_traits>
#include <vector>

/** A fixed-capacity single-producer, single-consumer queue of small trivially copyable items:
    the way events, levels and notifications leave the audio thread.

    Threads: one producer (the audio thread) calls push; one consumer (the message thread, usually
    from a timer or an AsyncUpdater) calls pop or popAll. A full queue drops the new item and
    counts it; nothing waits, nothing allocates after construction. setCapacity must not overlap
    a push or pop.
*/
template <typename Item>
class SpscQueue
{
    static_assert (std::is_trivially_copyable_v<Item>, "SpscQueue items are trivially copyable");

public:
    explicit SpscQueue (int capacity = 256)           { setCapacity (capacity); }

    /** Resizes and empties the queue; room for `capacity` items. Allocates. */
    void setCapacity (int capacity)
    {
        fifo.setTotalSize (juce::jmax (1, capacity) + 1);
        items.assign ((size_t) fifo.getTotalSize(), Item {});
    }

    /** Producer: appends an item; returns false (and drops it) when the queue is full. */
    bool push (const Item& item) noexcept
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        items[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = item;
        return true;
    }

    /** Consumer: takes the oldest item; returns false when the queue is empty. */
    bool pop (Item& item) noexcept
    {
        const auto scope = fifo.read (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;

        item = items[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        return true;
    }

    /** Consumer: hands every queued item, oldest first, to the callback. Returns how many. */
    template <typename Callback>
    int popAll (Callback&& callback)
    {
        int count = 0;

        for (Item item; pop (item); ++count)
            callback (item);

        return count;
    }

    int getNumReady() const noexcept                   { return fifo.getNumReady(); }
    int getCapacity() const noexcept                   { return fifo.getTotalSize() - 1; }

    /** How many items were dropped because the queue was full (a diagnostic, never reset). */
    int getNumDropped() const noexcept                 { return dropped.load (std::memory_order_relaxed); }

private:
    juce::AbstractFifo fifo { 2 };
    std::vector<Item> items;
    std::atomic<int> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (SpscQueue)
};
