#include "core/realtime/RetireList.h"
#include "core/realtime/RetireListTimer.h"
#include "core/realtime/TickedVisits.h"

namespace
{
    /** The one poll that empties every retire list of the process, every 100 ms while any list
        lives (at every third tick of the shared message-thread tick).
    */
    TickedVisits<RetireList>& retireListVisits()
    {
        static TickedVisits<RetireList> visits ([] (RetireList& list) { list.freeRetired(); },
                                                100 / SharedMessageTick::tickMs);
        return visits;
    }
}

int RetireListTimer::getNumCallbacks() noexcept
{
    return retireListVisits().getNumTurns();
}

//==============================================================================
RetireList::RetireList()
{
    retireListVisits().add (*this);
}

RetireList::~RetireList()
{
    retireListVisits().remove (*this);
    freeRetired();
}

void RetireList::retire (Retirable* object) noexcept
{
    if (object == nullptr)
        return;

    auto* first = head.load (std::memory_order_relaxed);

    do
        object->nextRetired = first;
    while (! head.compare_exchange_weak (first, object, std::memory_order_release, std::memory_order_relaxed));
}

void RetireList::freeRetired()
{
    // Taking the whole list at once leaves nothing for a concurrent retire() to race with.
    for (auto* object = head.exchange (nullptr, std::memory_order_acquire); object != nullptr;)
    {
        auto* next = object->nextRetired;
        delete object;
        object = next;
    }
}
