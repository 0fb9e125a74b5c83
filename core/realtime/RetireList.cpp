#include "core/realtime/RetireList.h"
#include "core/realtime/RetireListTimer.h"
#include "core/realtime/SharedMessageTick.h"

#include <algorithm>
#include <vector>

namespace
{
    std::atomic<int> retireListTimerCallbacks { 0 };
}

/** The one poll that empties every retire list of the process, every 100 ms while any list
    lives (lists no longer run the timer they derive from), at every third tick of the shared
    message-thread tick.

    Threads: add and remove from any thread that is not real-time, under the lock the callback
    holds too; the callback on the message thread.
*/
class RetireListSharedTimer final : private SharedMessageTick::Client
{
public:
    static RetireListSharedTimer& get()
    {
        static RetireListSharedTimer timer;
        return timer;
    }

    ~RetireListSharedTimer() override
    {
        SharedMessageTick::remove (*this);
    }

    void add (RetireList& list, int intervalMs)
    {
        // Outside the lock, which the tick takes inside its own. Once added, the poll stays on
        // the tick: with no list it only counts.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && ! ticking.exchange (true))
            SharedMessageTick::add (*this);

        const juce::ScopedLock sl (lock);
        lists.push_back (&list);

        if (lists.size() == 1)
            ticksPerTurn = juce::jmax (1, intervalMs / SharedMessageTick::tickMs);
    }

    void remove (RetireList& list)
    {
        const juce::ScopedLock sl (lock);
        const auto found = std::find (lists.begin(), lists.end(), &list);

        if (found == lists.end())
            return;

        *found = lists.back();      // the last one takes the leaving one's place
        lists.pop_back();
    }

private:
    void sharedTick() override
    {
        const juce::ScopedLock sl (lock);

        if (lists.empty() || ++ticksSinceTurn < ticksPerTurn)
            return;

        ticksSinceTurn = 0;
        retireListTimerCallbacks.fetch_add (1, std::memory_order_relaxed);

        // By index: a destructor run here may make or destroy a list (the lock lets this thread
        // in again); a list moved by that is at worst emptied twice or at the next callback.
        for (size_t i = 0; i < lists.size(); ++i)
            lists[i]->freeRetired();
    }

    juce::CriticalSection lock;
    std::vector<RetireList*> lists;
    int ticksPerTurn = 3, ticksSinceTurn = 0;
    std::atomic<bool> ticking { false };
};

int RetireListTimer::getNumCallbacks() noexcept
{
    return retireListTimerCallbacks.load (std::memory_order_relaxed);
}

//==============================================================================
RetireList::RetireList (int intervalMs)
{
    RetireListSharedTimer::get().add (*this, intervalMs);
}

RetireList::~RetireList()
{
    RetireListSharedTimer::get().remove (*this);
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
