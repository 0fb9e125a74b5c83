/*
 * Checks the tables of band-limited residuals and the player that mixes them into a signal. An
 * event gets a fractional start time, a left and a right amount and, last, a level that picks the
 * table. Calling play renders the waiting events into the buffers and retires those that have
 * ended.
 */
#include <gtest/gtest.h>

#include "dsp/BandLimitedSteps.h"
#include "dsp/StepEventPlayer.h"

#include <cmath>

TEST (BandLimitedSteps, HaveTheStretchedLengthsAndRampsEndingAtZero)
{
    // Lengths in samples, about doubling with each level from 89 on; the last, 80500, falls short
    // of that.
    const int lengths[] = { 89, 178, 357, 718, 1437, 2875, 5750, 11500, 23000, 46000, 80500 };
    const auto& steps = getBandLimitedSteps();

    for (int k = 0; k < numBandLimitedSteps; ++k)
    {
        const auto& table = steps[(size_t) k];
        EXPECT_NEAR (table.length, lengths[k], 1) << k;
        EXPECT_NEAR (table.stepResidual.front(), 1.0f, 1.0e-6f) << k;
        EXPECT_NEAR (table.stepResidual.back(), 0.0f, 1.0e-3f) << k;
        EXPECT_NEAR (table.rampResidual.front(), 0.0f, 1.0e-6f) << k;
        EXPECT_NEAR (table.rampResidual.back(), 0.0f, 1.0e-3f) << k;
    }
}

TEST (StepEventPlayer, StepStartsAtItsFractionalTimeAndDecays)
{
    StepEventPlayer player (4);
    player.add (10.25, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f);

    std::vector<float> left (200, 0.0f), right (200, 0.0f);
    player.play (left.data(), right.data(), 200);

    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ (left[(size_t) i], 0.0f) << i;

    EXPECT_NEAR (left[11], 1.0f, 0.1f);             // 0.75 samples after the step: still near its top
    EXPECT_NEAR (right[11], 0.5f * left[11], 1.0e-6f);
    EXPECT_EQ (left[150], 0.0f);                     // 89 samples later it is over
    EXPECT_EQ (player.getNumActive(), 0);
}

TEST (StepEventPlayer, EventsWithin0001SamplesMerge)
{
    StepEventPlayer player (4);
    player.add (5.0, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    player.add (5.0005, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (player.getNumActive(), 1);

    player.add (5.01, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (player.getNumActive(), 2);
}

TEST (StepEventPlayer, WhenFullTheLatestStartingEventIsReplaced)
{
    StepEventPlayer player (2);
    player.add (100.0, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    player.add (300.0, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    // Both places are taken, so the new event at 50 pushes out the one at 300. Sample 301 is then
    // silent, as the event at 100 ends near 189.
    player.add (50.0, -1.0f, -1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (player.getNumActive(), 2);

    std::vector<float> left (400, 0.0f);
    player.play (left.data(), nullptr, 400);

    EXPECT_LT (left[51], -1.5f);     // the event at 50 plays (mono: both channels' amounts)
    EXPECT_EQ (left[301], 0.0f);     // the one at 300 was dropped
}

TEST (StepEventPlayer, ResidualsTooLongToPlayAreShortenedAndEnd)
{
    StepEventPlayer player (4, 16384);
    EXPECT_EQ (player.getMaxLevel(), 7.0f);

    // Level 9 would last 46000 samples. The limit of 16384 allows level 7 with 11500 but not level
    // 8 with 23000, so the event plays at 7 and takes 3 blocks of 4096.
    player.add (0.0, 1.0f, 1.0f, 0.0f, 0.0f, 9.0f);

    std::vector<float> left (4096), right (4096);
    auto blocks = 0;

    while (player.getNumActive() > 0 && blocks < 100)
    {
        player.play (left.data(), right.data(), 4096);
        ++blocks;
    }

    EXPECT_EQ (player.getNumActive(), 0);
    EXPECT_EQ (blocks, 3);           // level 7: 11500 samples
}
