#pragma once

#include "core/realtime/RetireList.h"

#include <atomic>
#include <memory>
#include <type_traits>

/** Hands one prepared object at a time to the audio thread.

    A sender (any non-real-time thread) builds the object and send()s it; the audio thread take()s
    it at block start and owns it from then on, through a pointer that retires it when dropped. A second send before the take replaces the first,
    which goes to the retire list, as do objects still waiting when the mailbox is destroyed.
*/
template <typename Item>
class SingleSlotMailbox
{
    static_assert (std::is_base_of_v<Retirable, Item>, "mailbox items are Retirable");

public:
    explicit SingleSlotMailbox (RetireList& listForReplacedItems) noexcept
        : retireList (listForReplacedItems) {}

    ~SingleSlotMailbox()                                    { delete slot.exchange (nullptr); }

    /** Puts an item in the slot; an item not yet taken is retired. */
    void send (std::unique_ptr<Item> item) noexcept
    {
        retireList.retire (slot.exchange (item.release(), std::memory_order_acq_rel));
    }

    /** Audio thread: the item waiting in the slot, or an empty pointer. Never allocates or frees:
        the returned pointer retires its item when it lets go of it.
    */
    RetiringPtr<Item> take() noexcept
    {
        if (slot.load (std::memory_order_relaxed) == nullptr)
            return RetiringPtr<Item> (nullptr, RetireDeleter { &retireList });

        return RetiringPtr<Item> (slot.exchange (nullptr, std::memory_order_acq_rel), RetireDeleter { &retireList });
    }

    bool hasItem() const noexcept                           { return slot.load() != nullptr; }

private:
    std::atomic<Item*> slot { nullptr };
    RetireList& retireList;

    JUCE_DECLARE_NON_COPYABLE (SingleSlotMailbox)
};
