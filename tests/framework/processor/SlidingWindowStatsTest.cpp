/*
 * Compares SlidingWindowStats with a plain recalculation over the last samples, then checks what a
 * change of length does to the held ones.
 */
#include "framework/processor/SlidingWindowStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

TEST (SlidingWindowStats, PeakAndRmsFollowTheLastNSamples)
{
    for (int length : { 1, 4, 9, 1500 })
    {
        SlidingWindowStats stats (length);
        std::deque<float> window;
        // The fixed seed makes a failure repeat with the same samples.
        std::mt19937 random (42);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);

        for (int i = 0; i < 5000; ++i)
        {
            const auto x = value (random);
            stats.push (x);
            window.push_back (x);
            if ((int) window.size() > length)
                window.pop_front();

            double squares = 0.0;
            float peak = 0.0f;
            for (auto w : window)
            {
                squares += (double) w * w;
                peak = std::max (peak, std::abs (w));
            }

            // Exact, since the peak is the magnitude of one input; the RMS needs a tolerance for
            // rounding.
            ASSERT_EQ (stats.getPeak(), peak) << length << " " << i;
            // Divides by length even before the window is full, so missing samples count as zeros:
            // a single 1.0 with length 4 gives 0.5.
            ASSERT_NEAR (stats.getRms(), std::sqrt (squares / length), 1.0e-4) << length << " " << i;
        }
    }
}

TEST (SlidingWindowStats, ANewLengthClearsAndANonPositiveOneIsIgnored)
{
    SlidingWindowStats stats (4);
    stats.push (1.0f);
    stats.setLength (0);
    EXPECT_EQ (stats.getLength(), 4);
    EXPECT_EQ (stats.getPeak(), 1.0f);

    stats.setLength (9);
    EXPECT_EQ (stats.getLength(), 9);
    EXPECT_EQ (stats.getPeak(), 0.0f);
    EXPECT_EQ (stats.getRms(), 0.0f);
}
