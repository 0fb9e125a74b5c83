/*
 * Checks a detector that keeps the last samples of a set length and gives their peak, RMS and
 * mean. Samples go in singly or as a block, and both ways must agree; changing the length empties
 * the window.
 */
#include "framework/processor/LevelDetector.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (LevelDetector, PeakFollowsTheSlidingWindow)
{
    LevelDetector detector (4);

    const float input[]    = { 1.0f, -3.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    // With four samples held, -3 still counts after sample 4 (-3, 2, 0, 0), leaves after sample 5
    // (2, 0, 0, 0), and the peak is 0 from sample 6 on.
    const float expected[] = { 1.0f,  3.0f, 3.0f, 3.0f, 3.0f, 2.0f, 0.0f, 0.0f };

    for (size_t i = 0; i < std::size (input); ++i)
    {
        detector.push (input[i]);
        EXPECT_FLOAT_EQ (detector.getPeak(), expected[i]) << "after sample " << i;
    }
}

TEST (LevelDetector, RmsAndMeanCoverTheWindow)
{
    LevelDetector detector (4);

    for (auto x : { 1.0f, -3.0f, 2.0f, 0.0f })
        detector.push (x);

    // (1 + 9 + 4 + 0) / 4 = 3.5, while 1 - 3 + 2 + 0 gives a mean of 0.
    EXPECT_NEAR (detector.getRms(), std::sqrt (3.5), 1e-6);
    EXPECT_NEAR (detector.getMean(), 0.0, 1e-6);

    // The 1 leaves the window: (9 + 4 + 0 + 16) / 4.
    detector.push (4.0f);
    EXPECT_NEAR (detector.getRms(), std::sqrt (29.0 / 4.0), 1e-6);
    EXPECT_NEAR (detector.getMean(), 0.75, 1e-6);
}

TEST (LevelDetector, BlockPushMatchesSamplePushes)
{
    LevelDetector a (16), b (16);
    // 100 samples pass through a window of 16, so old samples are replaced many times.
    float block[100];

    for (int i = 0; i < 100; ++i)
    {
        block[i] = std::sin (0.3f * (float) i) * (float) (i % 7);
        a.push (block[i]);
    }

    b.pushBlock (block, 100);

    EXPECT_FLOAT_EQ (a.getPeak(), b.getPeak());
    EXPECT_NEAR (a.getRms(), b.getRms(), 1e-6);
}

TEST (LevelDetector, NewLengthClearsTheWindowAndKeepsReservedRoom)
{
    LevelDetector detector (4);
    detector.reserve (100);
    const auto capacity = detector.getCapacity();

    detector.push (5.0f);
    detector.setLength (50);

    EXPECT_EQ (detector.getLength(), 50);
    EXPECT_EQ (detector.getCapacity(), capacity);
    EXPECT_EQ (detector.getPeak(), 0.0f);
    EXPECT_EQ (detector.getRms(), 0.0f);

    // Lengths below 1 are ignored and leave 50 in place.
    detector.setLength (0);
    detector.setLength (-3);
    EXPECT_EQ (detector.getLength(), 50);
}
