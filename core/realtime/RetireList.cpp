#include "core/realtime/RetireList.h"

RetireList::RetireList (int intervalMs)
{
    startTimer (intervalMs);
}

RetireList::~RetireList()
{
    stopTimer();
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
