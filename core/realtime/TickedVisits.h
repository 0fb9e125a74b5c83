#pragma once

#include "core/realtime/SharedMessageTick.h"

#include <algorithm>
#include <atomic>
#include <vector>

/** A process-wide set of objects that one poll on the shared message-thread tick visits every
    few ticks (every retire list emptied, every processor's modulation garbage collected): one
    poll for all of them in place of a timer each, whose callbacks would each wake the message
    thread.

    Threads: add and remove from any thread that is not real-time, under the lock the poll holds
    too; the visits on the message thread, with that lock held (a visit may make or destroy an
    item: the lock lets the message thread in again).
*/
template <typename Item>
class TickedVisits final : private SharedMessageTick::Client
{
public:
    using Visit = void (*) (Item&);

    TickedVisits (Visit visitToMake, int ticksBetweenTurns)
        : visit (visitToMake), ticksPerTurn (ticksBetweenTurns)
    {
    }

    ~TickedVisits() override
    {
        SharedMessageTick::remove (*this);
    }

    void add (Item& item)
    {
        // Outside the lock, which the tick takes inside its own. Once added, the poll stays on
        // the tick: with no item it only counts.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && ! ticking.exchange (true))
            SharedMessageTick::add (*this);

        const juce::ScopedLock sl (lock);
        items.push_back (&item);
    }

    void remove (Item& item)
    {
        const juce::ScopedLock sl (lock);
        const auto found = std::find (items.begin(), items.end(), &item);

        if (found == items.end())
            return;

        *found = items.back();      // the last one takes the leaving one's place
        items.pop_back();
    }

    /** How many turns have visited the items so far (for checks). */
    int getNumTurns() const noexcept                { return turns.load (std::memory_order_relaxed); }

private:
    void sharedTick() override
    {
        const juce::ScopedLock sl (lock);

        if (items.empty() || ++ticksSinceTurn < ticksPerTurn)
            return;

        ticksSinceTurn = 0;
        turns.fetch_add (1, std::memory_order_relaxed);

        // By index: an item moved by a visit that made or destroyed one is visited twice, or at
        // the next turn.
        for (size_t i = 0; i < items.size(); ++i)
            visit (*items[i]);
    }

    const Visit visit;
    const int ticksPerTurn;
    juce::CriticalSection lock;
    std::vector<Item*> items;
    int ticksSinceTurn = 0;
    std::atomic<int> turns { 0 };
    std::atomic<bool> ticking { false };

    JUCE_DECLARE_NON_COPYABLE (TickedVisits)
};
