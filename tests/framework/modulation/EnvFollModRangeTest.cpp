/*
 * Checks that an envelope follower's range in decibels is read as one consistent pair while
 * another thread keeps changing it, and that setRange keeps it at least one decibel wide.
 */
#include "framework/modulation/EnvFollMod.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (EnvFollModRange, AReaderNeverSeesTheBoundsOfTwoDifferentRanges)
{
    EnvFollMod::Ptr follower (new EnvFollMod());
    // Set before the reader starts: any range other than the two it knows would be counted as
    // mixed.
    follower->setRange (-10.0f, 0.0f);
    std::atomic<bool> done { false };
    std::atomic<int> mixed { 0 }, reads { 0 };

    // The audio thread's view: one range per read, always one that was written.
    std::thread reader ([&]
    {
        while (! done.load())
        {
            const auto r = follower->getRange();
            // The two ranges have no bound in common, so a pair put together from both, such as
            // -60 and 0, matches neither.
            const auto first = r.minDb == -60.0f && r.maxDb == -50.0f;
            const auto second = r.minDb == -10.0f && r.maxDb == 0.0f;

            if (! (first || second))
                ++mixed;

            ++reads;
        }
    });

    // Writes until the reader has seen plenty (bounded, whatever the machine's load).
    for (int i = 0; reads.load() < 200000 && i < 50000000; ++i)
        follower->setRange (i % 2 == 0 ? -10.0f : -60.0f, i % 2 == 0 ? 0.0f : -50.0f);

    done = true;
    reader.join();
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (mixed.load(), 0);
}

TEST (EnvFollModRange, ARangeNarrowerThanOneDecibelIsWidenedDownwards)
{
    EnvFollMod::Ptr follower (new EnvFollMod());
    struct Case { float lo, hi, storedLo, storedHi; };

    // The maximum stays and the minimum gives way. A range exactly one decibel wide is kept as it
    // is, and for 0 and -10 the minimum first drops to -10 and then to -11.
    for (const auto& c : { Case { -30, -30, -31, -30 }, Case { -30, -29, -30, -29 }, Case { 0, -10, -11, -10 } })
    {
        follower->setRange (c.lo, c.hi);
        EXPECT_EQ (follower->getRangeMin(), c.storedLo);
        EXPECT_EQ (follower->getRangeMax(), c.storedHi);
    }
}
