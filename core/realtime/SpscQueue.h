#pragma once

#include "core/realtime/SpscRing.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <type_traits>
#include <vector>

/** A fixed-capacity single-producer, single-consumer queue of small trivially copyable items:
    the way events, levels and notifications leave the audio thread.

    The items sit in a ring of capacity + 1 slots whose indices SpscRing keeps (the same ring
    LockFreeQueue is built on): a push or a pop is a few inline instructions.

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
        indices.reset (juce::jmax (1, capacity) + 1);
        items.assign ((size_t) indices.getNumSlots(), Item {});
    }

    /** Producer: appends an item; returns false (and drops it) when the queue is full. */
    bool push (const Item& item) noexcept
    {
        const auto claim = indices.claimWrite();

        if (! claim.granted)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        items[(size_t) claim.slot] = item;
        indices.publishWrite (claim);
        return true;
    }

    /** Consumer: takes the oldest item; returns false when the queue is empty. */
    bool pop (Item& item) noexcept
    {
        const auto claim = indices.claimRead();

        if (! claim.granted)
            return false;

        item = items[(size_t) claim.slot];
        indices.publishRead (claim);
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

    int getNumReady() const noexcept                   { return indices.getNumReady(); }
    int getCapacity() const noexcept                   { return indices.getCapacity(); }

    /** How many items were dropped because the queue was full (a diagnostic, never reset). */
    int getNumDropped() const noexcept                 { return dropped.load (std::memory_order_relaxed); }

private:
    SpscRing indices;
    std::vector<Item> items;
    std::atomic<int> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (SpscQueue)
};
