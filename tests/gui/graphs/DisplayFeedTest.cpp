/*
 * Checks that several readers can draw from one set of sample queues without taking values from
 * each other. Equal queue lists give the same feed, and each Cursor keeps its own read position in
 * it. A cursor's first getNumUnseen call comes before the producer runs, so every value pushed
 * afterwards counts as unseen for it. Producers run on their own thread and are joined before
 * reading, which makes the expected counts exact.
 */
#include "gui/graphs/DisplayFeed.h"

#include <gtest/gtest.h>

#include <thread>

TEST (DisplayFeed, TwoViewsEachSeeEveryValueOfTheSharedQueue)
{
    LockFreeQueue::Ptr a (new LockFreeQueue()), b (new LockFreeQueue());
    auto feed = DisplayFeed::forQueues ({ a, b });
    auto same = DisplayFeed::forQueues ({ a, b });
    EXPECT_EQ (feed.get(), same.get());

    DisplayFeed::Cursor editor, row;
    EXPECT_EQ (feed->getNumUnseen (editor), 0);
    EXPECT_EQ (feed->getNumUnseen (row), 0);

    std::thread producer ([&]
    {
        for (int i = 0; i < 30; ++i)
        {
            a->pushValue ((float) i);
            b->pushValue ((float) (100 + i));
        }
    });
    producer.join();

    std::vector<float> x (64), y (64);
    ASSERT_EQ (feed->read (editor, { x.data(), y.data() }, 64), 30);
    EXPECT_EQ (x[29], 29.0f);
    EXPECT_EQ (y[29], 129.0f);

    ASSERT_EQ (feed->read (row, { x.data(), y.data() }, 10), 10);
    EXPECT_EQ (x[0], 0.0f);
    // The row cursor took 10 of the 30 values above, so 20 remain although the editor cursor has
    // already read them all.
    ASSERT_EQ (feed->read (row, { x.data(), y.data() }, 64), 20);
    EXPECT_EQ (x[19], 29.0f);
}

TEST (DisplayFeed, AQueueAheadOfItsPartnerWaits)
{
    LockFreeQueue::Ptr in (new LockFreeQueue()), out (new LockFreeQueue());
    auto feed = DisplayFeed::forQueues ({ in, out });
    DisplayFeed::Cursor cursor;
    feed->getNumUnseen (cursor);

    std::thread producer ([&]
    {
        for (int i = 0; i < 10; ++i)
            in->pushValue ((float) i);

        for (int i = 0; i < 6; ++i)
            out->pushValue ((float) (50 + i));
    });
    producer.join();

    std::vector<float> x (16), y (16);
    ASSERT_EQ (feed->read (cursor, { x.data(), y.data() }, 16), 6);
    EXPECT_EQ (x[5], 5.0f);
    EXPECT_EQ (y[5], 55.0f);
    // Only complete pairs leave the queues: 10 inputs against 6 outputs give 6 pairs, and inputs 6
    // to 9 stay queued.
    EXPECT_EQ (in->getNumReady(), 4);

    std::thread more ([&] { for (int i = 6; i < 10; ++i) out->pushValue ((float) (50 + i)); });
    more.join();
    ASSERT_EQ (feed->read (cursor, { x.data(), y.data() }, 16), 4);
    EXPECT_EQ (x[0], 6.0f);
    EXPECT_EQ (y[0], 56.0f);
}
