#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "core/realtime/PublishedSnapshot.h"
#include "core/realtime/RetireList.h"
#include "core/realtime/RetireListTimer.h"
#include "core/realtime/SeqLockValue.h"
#include "core/realtime/SingleSlotMailbox.h"
#include "core/realtime/SpscQueue.h"
#include "core/realtime/SpscRing.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
    /** Counts how many instances are alive, to see when the patterns free them. */
    struct Tracked : Retirable
    {
        explicit Tracked (int v = 0) : value (v)   { ++alive; }
        ~Tracked() override                         { --alive; }

        int value;
        static inline int alive = 0;
    };
}

//==============================================================================
TEST (RetireList, FreesOnlyWhenEmptiedOnTheMessageThread)
{
    RetireList list;
    list.retire (std::make_unique<Tracked> (1));
    list.retire (std::make_unique<Tracked> (2));
    EXPECT_EQ (Tracked::alive, 2);

    list.freeRetired();
    EXPECT_EQ (Tracked::alive, 0);
    EXPECT_TRUE (list.isEmpty());
}

// A retire list lives in every filter of every voice: each with a timer of its own woke JUCE's
// timer thread about 150 times a second in an idle editor.
TEST (RetireList, EveryListIsEmptiedByOneSharedTimerCallback)
{
    std::vector<std::unique_ptr<RetireList>> lists;

    for (int i = 0; i < 100; ++i)
    {
        lists.push_back (std::make_unique<RetireList>());
        lists.back()->retire (std::make_unique<Tracked> (i));
    }

    ASSERT_EQ (Tracked::alive, 100);
    const auto callbacksBefore = RetireListTimer::getNumCallbacks();

    ASSERT_TRUE (runMessageLoopUntil ([] { return Tracked::alive == 0; }, 30000));
    EXPECT_LE (RetireListTimer::getNumCallbacks() - callbacksBefore, 2) << "one callback empties every list";

    // And still each list, whenever it is destroyed, frees what it holds.
    lists.front()->retire (std::make_unique<Tracked> (1));
    lists.clear();
    EXPECT_EQ (Tracked::alive, 0);
}

TEST (SingleSlotMailbox, SecondSendReplacesAndRetiresTheFirst)
{
    RetireList list;
    {
        SingleSlotMailbox<Tracked> mailbox (list);
        mailbox.send (std::make_unique<Tracked> (1));
        mailbox.send (std::make_unique<Tracked> (2));

        RetiringPtr<Tracked> taken;
        {
            AllocationCounter allocations;
            taken = mailbox.take();
            EXPECT_EQ (mailbox.take(), nullptr);
            EXPECT_EQ (allocations.count(), 0u);
        }

        ASSERT_NE (taken, nullptr);
        EXPECT_EQ (taken->value, 2);
        EXPECT_EQ (Tracked::alive, 2);   // the replaced item waits in the retire list

        taken.reset();                   // dropping it on the audio thread retires it
        EXPECT_EQ (Tracked::alive, 2);
    }

    list.freeRetired();
    EXPECT_EQ (Tracked::alive, 0);
}

//==============================================================================
TEST (PublishedSnapshot, KeepsTheReplacedDataUntilTheReaderHasLeftItsBlock)
{
    PublishedSnapshot<Tracked> snapshot (std::make_unique<const Tracked> (1));

    {
        const auto reader = snapshot.read();
        snapshot.publish (std::make_unique<const Tracked> (2));

        EXPECT_EQ (reader->value, 1);                  // the block keeps what it started with
        EXPECT_EQ (snapshot.getNumAwaitingRelease(), 1u);
        EXPECT_EQ (Tracked::alive, 2);
    }

    snapshot.collectGarbage();
    EXPECT_EQ (snapshot.getNumAwaitingRelease(), 0u);
    EXPECT_EQ (Tracked::alive, 1);
    EXPECT_EQ (snapshot.read()->value, 2);

    snapshot.publish (std::make_unique<const Tracked> (3));   // between blocks: freed at once
    EXPECT_EQ (Tracked::alive, 1);
}

TEST (PublishedSnapshot, NestedReadersShareTheOutermostReadersDataUntilItCloses)
{
    PublishedSnapshot<Tracked> snapshot (std::make_unique<const Tracked> (1));

    {
        const auto block = snapshot.read();
        snapshot.publish (std::make_unique<const Tracked> (2));

        {
            const auto inner = snapshot.read();
            EXPECT_EQ (inner->value, 1);              // what the block started with, not the newer data
        }

        // An inner reader closing does not end the block: the replaced data stays.
        snapshot.collectGarbage();
        EXPECT_EQ (Tracked::alive, 2);
        EXPECT_EQ (block->value, 1);
    }

    snapshot.collectGarbage();
    EXPECT_EQ (Tracked::alive, 1);

    {
        const auto block = snapshot.read();
        const auto inner = snapshot.read();
        EXPECT_EQ (inner->value, 2);
    }

    snapshot.publish (std::make_unique<const Tracked> (3));   // every reader closed: freed at once
    EXPECT_EQ (Tracked::alive, 1);
}

TEST (PublishedSnapshot, ReaderSeesWholeObjectsWhileAnEditorPublishes)
{
    struct Pair { int a = 0, b = 0; };
    PublishedSnapshot<Pair> snapshot;
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };

    std::thread audio ([&]
    {
        while (! done)
        {
            const auto reader = snapshot.read();

            if (reader->a != reader->b)
                ++torn;
        }
    });

    for (int i = 1; i <= 20000; ++i)
        snapshot.publish (std::make_unique<const Pair> (Pair { i, i }));

    done = true;
    audio.join();
    snapshot.collectGarbage();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (snapshot.getNumAwaitingRelease(), 0u);
}

//==============================================================================
TEST (SharedPublishedSnapshot, FreesReplacedDataOnlyAfterACollectionWithNoReaderOpen)
{
    SharedPublishedSnapshot<Tracked> snapshot (std::make_unique<const Tracked> (1));

    {
        const auto first = snapshot.read();
        const auto second = snapshot.read();       // another thread's reader, open at once
        snapshot.publish (std::make_unique<const Tracked> (2));

        snapshot.collectGarbage();
        snapshot.collectGarbage();
        EXPECT_EQ (Tracked::alive, 2) << "readers are open";
        EXPECT_EQ (first->value, 1);
        EXPECT_EQ (snapshot.read()->value, 2);
    }

    snapshot.collectGarbage();
    EXPECT_EQ (Tracked::alive, 1) << "the replaced object aged through one collection already";
    EXPECT_EQ (snapshot.getNumAwaitingRelease(), 0u);

    snapshot.publish (std::make_unique<const Tracked> (3));
    snapshot.collectGarbage();
    EXPECT_EQ (Tracked::alive, 2) << "a plain reference taken for one call stays good until the next collection";
    snapshot.collectGarbage();
    EXPECT_EQ (Tracked::alive, 1);
}

TEST (SharedPublishedSnapshot, EveryPublicationMovesTheGenerationWhateverAddressTheDataTakes)
{
    // What a reader works out from the data it keeps with the generation, never with the data's
    // address: once replaced data is freed, new data may take the same address.
    SharedPublishedSnapshot<Tracked> snapshot (std::make_unique<const Tracked> (1));
    auto seen = snapshot.getGeneration();

    for (int value = 2; value < 6; ++value)
    {
        snapshot.publish (std::make_unique<const Tracked> (value));
        snapshot.collectGarbage();
        snapshot.collectGarbage();

        EXPECT_NE (snapshot.getGeneration(), seen) << "publication " << value;
        EXPECT_EQ (snapshot.read()->value, value);
        seen = snapshot.getGeneration();
    }

    EXPECT_EQ (Tracked::alive, 1);
}

TEST (SharedPublishedSnapshot, SeveralReadersSeeWholeObjectsWhileAnEditorPublishes)
{
    struct Pair { int a = 0, b = 0; };
    SharedPublishedSnapshot<Pair> snapshot;
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };

    const auto readLoop = [&]
    {
        while (! done)
        {
            const auto reader = snapshot.read();

            if (reader->a != reader->b)
                ++torn;
        }
    };

    std::thread audio (readLoop), other (readLoop);

    for (int i = 1; i <= 20000; ++i)
    {
        snapshot.publish (std::make_unique<const Pair> (Pair { i, i }));

        if (i % 100 == 0)
            snapshot.collectGarbage();
    }

    done = true;
    audio.join();
    other.join();
    snapshot.collectGarbage();
    snapshot.collectGarbage();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (snapshot.getNumAwaitingRelease(), 0u);
}

//==============================================================================
TEST (SeqLockValue, TryReadNeverWaitsAndGivesOnlyWholeValues)
{
    struct Quad { float a = 0, b = 0, c = 0, d = 0; };
    SeqLockValue<Quad> value;
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, taken { 0 };

    std::thread audio ([&]
    {
        while (! done)
        {
            if (const auto q = value.tryRead())
            {
                ++taken;

                if (q->a != q->b || q->b != q->c || q->c != q->d)
                    ++torn;
            }
        }
    });

    while (taken.load() == 0)
        std::this_thread::yield();

    for (int i = 1; i <= 20000; ++i)
    {
        const auto f = (float) i;
        EXPECT_TRUE (value.tryWrite ({ f, f, f, f }));
    }

    done = true;
    audio.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (value.tryRead()->d, 20000.0f);
}

TEST (SeqLockValue, ALeadingPartIsReadWholeFromOneWriteAndMatchesTheValue)
{
    // A leading pair of words in a value of many: every read of the pair comes from one write.
    struct Pair { std::uint64_t first = 0, second = 0; };
    struct Long { Pair lead; std::array<std::uint64_t, 30> rest {}; };

    SeqLockValue<Long> value;
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, reads { 0 };

    std::thread reader ([&]
    {
        while (! done)
        {
            const auto p = value.readLeading<Pair>();
            ++reads;

            if (p.first != p.second)
                ++torn;
        }
    });

    while (reads.load() == 0)
        std::this_thread::yield();

    for (std::uint64_t i = 1; i <= 20000; ++i)
    {
        Long v;
        v.lead = { i, i };
        v.rest.fill (i);
        EXPECT_TRUE (value.tryWrite (v));
    }

    done = true;
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (value.readLeading<Pair>().second, 20000u);
    EXPECT_EQ (value.read().lead.first, value.readLeading<Pair>().first);
}

//==============================================================================
TEST (SpscQueue, DropsWhenFullAndKeepsOrder)
{
    SpscQueue<int> queue (3);

    for (int i = 0; i < 5; ++i)
        queue.push (i);

    EXPECT_EQ (queue.getNumDropped(), 2);

    std::vector<int> received;
    EXPECT_EQ (queue.popAll ([&] (int v) { received.push_back (v); }), 3);
    EXPECT_EQ (received, (std::vector<int> { 0, 1, 2 }));
}

TEST (SpscQueue, CarriesEveryItemInOrderBetweenTwoThreads)
{
    constexpr int total = 200000;
    SpscQueue<int> queue (64);

    std::thread producer ([&]
    {
        AllocationCounter allocations;

        for (int i = 0; i < total; ++i)
            while (! queue.push (i))
                std::this_thread::yield();

        EXPECT_EQ (allocations.count(), 0u);
    });

    int expected = 0;

    while (expected < total)
    {
        int value;

        if (queue.pop (value))
            ASSERT_EQ (value, expected++);
    }

    producer.join();
}

// The ring is filled to full and drained to empty from every starting slot, so that each side
// wraps at the last slot and full and empty are told apart wherever the indices stand; values go
// in and out one claimed slot at a time, or several per publish wrapping across the end.
TEST (SpscRing, FillsAndEmptiesFromEveryStartingSlot)
{
    struct Case { int numSlots; int valuesPerPublish; };

    const Case cases[] = { { 2, 1 }, { 3, 1 }, { 5, 1 }, { 8, 1 }, { 5, 2 }, { 8, 3 }, { 8, 7 } };

    for (const auto& c : cases)
    {
        for (int start = 0; start < c.numSlots; ++start)
        {
            const auto where = "slots " + std::to_string (c.numSlots) + ", " + std::to_string (c.valuesPerPublish)
                             + " per publish, from slot " + std::to_string (start);
            SpscRing ring (c.numSlots);
            std::vector<int> slots ((size_t) c.numSlots, -1);
            ring.publishWrite (ring.getWriteIndex(), start);
            ring.publishRead (ring.getReadIndex(), start);

            ASSERT_FALSE (ring.claimRead().granted) << where;
            ASSERT_EQ (ring.getNumReady(), 0) << where;
            ASSERT_EQ (ring.getFreeSpace(), c.numSlots - 1) << where;

            // Producer: fills every free slot, each value the number of values before it.
            for (int written = 0; ring.getFreeSpace() > 0;)
            {
                const auto claim = ring.claimWrite();
                ASSERT_TRUE (claim.granted) << where;
                ASSERT_EQ (claim.slot, (start + written) % c.numSlots) << where;
                ASSERT_EQ (ring.getWriteIndex(), claim.slot) << where;
                const auto n = std::min (c.valuesPerPublish, ring.getFreeSpace());

                for (int i = 0; i < n; ++i)
                    slots[(size_t) ((claim.slot + i) % c.numSlots)] = written + i;

                if (c.valuesPerPublish == 1)
                    ring.publishWrite (claim);
                else
                    ring.publishWrite (claim.slot, n);

                written += n;
                ASSERT_EQ (ring.getNumReady(), written) << where;
                ASSERT_EQ (ring.getFreeSpace(), c.numSlots - 1 - written) << where;
            }

            ASSERT_FALSE (ring.claimWrite().granted) << where;
            ASSERT_EQ (ring.getNumReady(), c.numSlots - 1) << where;

            // Consumer: takes them back in order until the ring is empty where it started.
            for (int read = 0; ring.getNumReady() > 0;)
            {
                const auto claim = ring.claimRead();
                ASSERT_TRUE (claim.granted) << where;
                ASSERT_EQ (claim.slot, (start + read) % c.numSlots) << where;
                ASSERT_EQ (ring.getReadIndex(), claim.slot) << where;
                const auto n = std::min (c.valuesPerPublish, ring.getNumReady());

                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (slots[(size_t) ((claim.slot + i) % c.numSlots)], read + i) << where;

                if (c.valuesPerPublish == 1)
                    ring.publishRead (claim);
                else
                    ring.publishRead (claim.slot, n);

                read += n;
                ASSERT_EQ (ring.getNumReady(), c.numSlots - 1 - read) << where;
                ASSERT_EQ (ring.getFreeSpace(), read) << where;
            }

            EXPECT_FALSE (ring.claimRead().granted) << where;
            EXPECT_EQ (ring.getReadIndex(), ring.getWriteIndex()) << where;
            EXPECT_EQ (ring.getReadIndex(), (start + c.numSlots - 1) % c.numSlots) << where;
        }
    }
}

// A producer that waits only a bounded number of turns for room and otherwise drops: every value
// it did not drop must reach the consumer, in order, and nothing else may.
TEST (SpscRing, ProducerAndConsumerThreadsLoseOnlyWhatWasDropped)
{
    constexpr int total = 200000;
    SpscRing ring (8);
    std::vector<int> slots (8, -1);
    std::vector<char> droppedByProducer ((size_t) total, 0);
    std::atomic<bool> producerDone { false };

    std::thread producer ([&]
    {
        for (int value = 0; value < total; ++value)
        {
            auto claim = ring.claimWrite();

            for (int turn = 0; ! claim.granted && turn < 16; ++turn)
            {
                std::this_thread::yield();
                claim = ring.claimWrite();
            }

            if (! claim.granted)
            {
                droppedByProducer[(size_t) value] = 1;
                continue;
            }

            slots[(size_t) claim.slot] = value;
            ring.publishWrite (claim);
        }

        producerDone.store (true, std::memory_order_release);
    });

    // The consumer takes everything ready at once, across the ring's end, in one publish.
    std::vector<int> received;
    received.reserve (total);

    for (;;)
    {
        const auto finished = producerDone.load (std::memory_order_acquire);
        const auto ready = ring.getNumReady();
        const auto first = ring.getReadIndex();

        for (int i = 0; i < ready; ++i)
            received.push_back (slots[(size_t) ring.slotAfter (first, i)]);

        ring.publishRead (first, ready);

        if (finished && ready == 0)
            break;
    }

    producer.join();

    std::vector<int> expected;

    for (int value = 0; value < total; ++value)
        if (droppedByProducer[(size_t) value] == 0)
            expected.push_back (value);

    EXPECT_EQ (received, expected);
}

TEST (AllocationCounter, SeesOperatorNewAndTheCAllocatorOnItsOwnThreadOnly)
{
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    // Counts are taken into locals: the test framework's own checks allocate. The sink keeps the
    // compiler from eliding an allocation whose memory is never used.
    static void* volatile sink = nullptr;
    std::size_t afterNew, afterHeapBlock, afterAudioBuffer, afterOtherThread;
    {
        AllocationCounter allocations;

        auto* object = new int (3);
        sink = object;
        delete object;
        afterNew = allocations.count();

        { juce::HeapBlock<float> block (64); sink = block.get(); }
        afterHeapBlock = allocations.count();

        { juce::AudioBuffer<float> buffer (2, 128); sink = buffer.getWritePointer (0); }
        afterAudioBuffer = allocations.count();

        std::thread other ([] { std::vector<int> v (100); });
        other.join();
        afterOtherThread = allocations.count() - afterAudioBuffer;
    }

    EXPECT_EQ (afterNew, 1u);
    EXPECT_EQ (afterHeapBlock, 2u);
    EXPECT_EQ (afterAudioBuffer, 3u);
    EXPECT_LE (afterOtherThread, 2u);   // starting a thread allocates its control block here; the vector is not ours
}
