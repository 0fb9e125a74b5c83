/*
 * Checks which values LockFreeQueue keeps, and in what order, when pushes exceed its room, when
 * the reader copies into its own ring, after a resize and across two threads. The values are
 * counting ramps, so a lost, repeated or misplaced one breaks the sequence. The queue holds one
 * value fewer than its capacity, 999 by default, and the expected counts rest on that. The
 * single-threaded tests play writer and reader in turn; the last one runs a real producer against
 * a consumer.
 */
#include <gtest/gtest.h>

#include "core/dsp/LockFreeQueue.h"
#include "support/AllocationCounter.h"

#include <numeric>
#include <thread>
#include <vector>

namespace
{
    std::vector<float> ramp (int n, float first = 0.0f)
    {
        std::vector<float> values ((size_t) n);
        std::iota (values.begin(), values.end(), first);
        return values;
    }

    std::vector<float> drain (LockFreeQueue& queue)
    {
        // Sized by the count at the time of the call, so the queue ends up empty only if nobody
        // pushes meanwhile.
        std::vector<float> values ((size_t) queue.getNumReady());
        queue.read (values.data(), (int) values.size());
        return values;
    }
}

// A block longer than the queue keeps its end: 1500 values lose the first 501. A shorter block
// that meets a nearly full queue keeps its start: with 995 queued, 4 places are left and values 0
// to 3 go in. Values already queued are not overwritten.
TEST (LockFreeQueue, PushKeepsTheNewestValuesThatFit)
{
    struct Case { const char* name; int alreadyQueued; int pushed; int ready; float firstKept; float lastKept; };

    const Case cases[] = {
        { "fits",                        0,   10,   10,  0.0f,   9.0f },
        { "block longer than capacity",  0,   1500, 999, 501.0f, 1499.0f },
        { "block into a nearly full one", 995, 10,   999, 0.0f,   3.0f },
        { "full queue drops all",        999, 5,    999, -1.0f,  -1.0f },
    };

    for (const auto& c : cases)
    {
        LockFreeQueue queue;
        const auto filler = std::vector<float> ((size_t) c.alreadyQueued, -1.0f);
        queue.push (filler.data(), c.alreadyQueued);

        const auto block = ramp (c.pushed);
        queue.push (block.data(), c.pushed);
        ASSERT_EQ (queue.getNumReady(), c.ready) << c.name;

        const auto values = drain (queue);
        // The -1 filler was queued first and comes out first; what follows it is the part of the
        // block that was kept.
        const auto kept = std::vector<float> (values.begin() + c.alreadyQueued, values.end());

        if (! kept.empty())
        {
            EXPECT_EQ (kept.front(), c.firstKept) << c.name;
            EXPECT_EQ (kept.back(), c.lastKept) << c.name;
            EXPECT_EQ (kept, ramp ((int) kept.size(), c.firstKept)) << c.name;
        }
    }
}

TEST (LockFreeQueue, PushValueDropsWhenFullUntilTheReaderReads)
{
    LockFreeQueue queue;

    for (int i = 0; i < 1000; ++i)
        queue.pushValue ((float) i);

    EXPECT_EQ (queue.getNumReady(), 999);

    float oldest = -1.0f;
    queue.read (&oldest, 1);
    EXPECT_EQ (oldest, 0.0f);

    // The single read freed exactly one place, so this push succeeds and the queue holds 1 to 998,
    // then 1234.
    queue.pushValue (1234.0f);
    const auto values = drain (queue);
    EXPECT_EQ (values.back(), 1234.0f);
    EXPECT_EQ (values[values.size() - 2], 998.0f);   // value 999 was the dropped one
}

TEST (LockFreeQueue, ReadLatestDrainsIntoTheReadersRing)
{
    struct Case { const char* name; int ready; int ringSize; int writeIndex; int returned; };

    const Case cases[] = {
        { "overfull: oldest discarded, wraps", 600, 256, 100, 256 },
        { "fits without wrapping",             50,  256, 10,  50 },
        { "wraps at the ring's end",           50,  64,  40,  50 },
        { "negative index",                    50,  64,  -1,  0 },
        { "empty ring",                        50,  0,   0,   0 },
        { "nothing ready",                     0,   64,  3,   0 },
    };

    for (const auto& c : cases)
    {
        LockFreeQueue queue;
        const auto values = ramp (c.ready);
        queue.push (values.data(), c.ready);

        juce::Array<float> ring;
        ring.insertMultiple (0, -1.0f, c.ringSize);

        ASSERT_EQ (queue.readLatest (ring, c.writeIndex), c.returned) << c.name;

        if (c.returned == 0)
        {
            // getFirst on an empty juce::Array gives 0, not -1, so the empty ring needs its own
            // condition. Otherwise the -1 filler must be untouched.
            EXPECT_EQ (ring.size() == 0 || ring.getFirst() == -1.0f, true) << c.name;
            continue;
        }

        // The newest `returned` values sit in the ring from writeIndex on, wrapping at its end.
        const auto firstValue = (float) (c.ready - c.returned);

        // In the overfull case firstValue is 600 - 256 = 344: ring indices 100 to 255 hold 344 to
        // 499, and 0 to 99 hold 500 to 599.
        for (int i = 0; i < c.returned; ++i)
            ASSERT_EQ (ring[(c.writeIndex + i) % c.ringSize], firstValue + (float) i) << c.name << " at " << i;

        EXPECT_EQ (queue.getNumReady(), 0) << c.name;
    }
}

TEST (LockFreeQueue, SetSizeEmptiesAndResizes)
{
    LockFreeQueue queue;
    queue.pushValue (1.0f);
    queue.setSize (2048);

    EXPECT_EQ (queue.getNumReady(), 0);

    const auto values = ramp (3000);
    queue.push (values.data(), 3000);
    EXPECT_EQ (queue.getNumReady(), 2047);
}

TEST (LockFreeQueue, ProducerAndConsumerThreadsKeepOrderWithoutDuplicates)
{
    LockFreeQueue::Ptr queue (new LockFreeQueue());
    constexpr int total = 500000;
    std::atomic<bool> producerAllocated { false };

    // The Ptr is captured by value, so the producer thread holds its own reference to the queue.
    std::thread producer ([queue, &producerAllocated]
    {
        AllocationCounter allocations;
        float block[37];
        int next = 0;

        while (next < total)
        {
            const auto n = std::min ((int) std::size (block), total - next);

            // Only offer what fits, so that nothing is dropped and every value must arrive.
            if (queue->getNumReady() + n > queue->getCapacity() - 1)
            {
                std::this_thread::yield();
                continue;
            }

            for (int i = 0; i < n; ++i)
                block[i] = (float) (next + i);

            queue->push (block, n);
            next += n;
        }

        producerAllocated = allocations.count() != 0;
    });

    std::vector<float> received;
    received.reserve (total);
    float chunk[100];

    while ((int) received.size() < total)
    {
        // n is 0 while the queue is empty and the loop then polls again; it ends once total values
        // have arrived.
        const auto n = std::min (queue->getNumReady(), (int) std::size (chunk));
        queue->read (chunk, n);
        received.insert (received.end(), chunk, chunk + n);
    }

    producer.join();

    // The flag is final only after the join. Floats hold whole numbers exactly up to 2^24, so the
    // 500000 values below compare without rounding.
    EXPECT_FALSE (producerAllocated.load());
    EXPECT_EQ (received, ramp (total));
}
