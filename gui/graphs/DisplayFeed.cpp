/*
 * Drains sets of analysis queues into ring buffers that several views read at their own pace.
 * Reading pumps first, so waiting values reach the rings before a cursor is compared with the
 * running count in written. That count is the shared clock: value number n sits at index n %
 * capacity of each ring. A map of raw pointers lets later callers find a live feed, and the
 * destructor takes the entry out again.
 */
#include "gui/graphs/DisplayFeed.h"

#include <map>

namespace
{
    /** The live feeds by their first queue (message thread). */
    std::map<LockFreeQueue*, DisplayFeed*>& registry()
    {
        static std::map<LockFreeQueue*, DisplayFeed*> feeds;
        return feeds;
    }
}

DisplayFeed::Ptr DisplayFeed::forQueues (const std::vector<LockFreeQueue::Ptr>& queueSet, int ringCapacity)
{

    if (queueSet.empty() || queueSet.front() == nullptr)
        return {};

    auto& feeds = registry();

    // The first queue alone is the key, so a feed found here keeps the capacity it was created
    // with.
    if (auto it = feeds.find (queueSet.front().get()); it != feeds.end())
        return it->second;

    Ptr feed (new DisplayFeed (queueSet, ringCapacity));
    feeds[queueSet.front().get()] = feed.get();
    return feed;
}

DisplayFeed::DisplayFeed (const std::vector<LockFreeQueue::Ptr>& queueSet, int ringCapacity)
    : queues (queueSet), capacity (juce::jmax (16, ringCapacity))
{
    rings.assign (queues.size(), std::vector<float> ((size_t) capacity, 0.0f));
    scratch.assign ((size_t) capacity, 0.0f);
}

DisplayFeed::~DisplayFeed()
{
    auto& feeds = registry();

    if (auto it = feeds.find (queues.front().get()); it != feeds.end() && it->second == this)
        feeds.erase (it);
}

void DisplayFeed::pump()
{
    auto n = std::numeric_limits<int>::max();

    // A null queue counts as having nothing ready, which holds back the whole set.
    for (auto& q : queues)
        n = juce::jmin (n, q != nullptr ? q->getNumReady() : 0);

    while (n > 0)
    {
        // scratch holds capacity values: with 10000 ready and a capacity of 4096, the rounds take
        // 4096, 4096 and 1808.
        const auto chunk = juce::jmin (n, capacity);

        for (size_t k = 0; k < queues.size(); ++k)
        {
            queues[k]->read (scratch.data(), chunk);
            auto& ring = rings[k];

            for (int i = 0; i < chunk; ++i)
                ring[(size_t) ((written + i) % capacity)] = scratch[(size_t) i];
        }

        written += chunk;
        n -= chunk;
    }
}

int DisplayFeed::getNumUnseen (Cursor& cursor)
{
    // A new view starts with what arrives from its first look on.
    if (cursor.position < 0)
        cursor.position = written;

    pump();

    // With capacity 4096, written 10000 and a cursor at 5000, the oldest kept value is 5904, so
    // 4096 are unseen.
    return (int) juce::jmin ((juce::int64) capacity, written - juce::jmax (cursor.position, written - capacity));
}

int DisplayFeed::read (Cursor& cursor, const std::vector<float*>& destinations, int maxValues)
{
    const auto unseen = getNumUnseen (cursor);
    const auto start = juce::jmax (cursor.position, written - capacity);
    const auto count = juce::jmin (unseen, maxValues);

    for (size_t k = 0; k < rings.size() && k < destinations.size(); ++k)
        if (auto* dest = destinations[k])
            for (int i = 0; i < count; ++i)
                dest[i] = rings[k][(size_t) ((start + i) % capacity)];

    cursor.position = start + count;
    return count;
}
