/*
 * Checks a follower that maps an input level in decibels onto 0 to 1 across its range and smooths
 * it with attack, hold and release. The input is either one level for the block or a value per
 * sample, and the ModState carries the envelope from one render to the next. The expected values
 * are worked out here from one-pole coefficients at 48 samples per millisecond. Other cases cover
 * widening a stored range and the round trip of the saved state.
 */
#include "framework/modulation/EnvFollMod.h"
#include "framework/modulation/SourceTestSupport.h"

#include <gtest/gtest.h>

TEST (EnvFollMod, RisesAtTheAttackRateAndFallsOnlyAfterTheHold)
{
    EnvFollMod env;
    SourceTest::prepare (env);
    env.attack->setPlainValue (10.0f);
    env.release->setPlainValue (20.0f);
    env.hold->setPlainValue (1.0f);         // 48 samples

    // The share of the remaining distance covered per sample: 10 ms are 480 samples, so ca is
    // about 0.0021. The 20 ms release takes 960 samples and gives about half that.
    const auto ca = 1.0 - std::exp (-1.0 / (10.0 * 48.0));
    const auto cr = 1.0 - std::exp (-1.0 / (20.0 * 48.0));

    AutoMod::ModState state;
    state.inputLevel = 1.0f;                // 0 dB: the top of the range
    const auto rise = SourceTest::renderSamples (env, state, 4800);

    for (int n : { 1, 100, 480, 4800 })
        EXPECT_NEAR (rise[(size_t) n - 1], 1.0 - std::pow (1.0 - ca, n), 1.0e-4) << n;

    const auto top = rise.back();
    state.inputLevel = 0.0f;
    // The same state goes on, so the fall starts from the level the rise reached.
    const auto fall = SourceTest::renderSamples (env, state, 480);

    // During the hold the envelope keeps heading for the last target (1).
    for (int i = 0; i < 48; ++i)
        ASSERT_GE (fall[(size_t) i], top) << i;

    // Index 48 is the first sample after the hold. From there each sample keeps a share 1 - cr of
    // the one before, heading for 0.
    EXPECT_NEAR (fall[48], fall[47] * (1.0 - cr), 1.0e-5);
    EXPECT_LT (fall.back(), fall[48]);
}

TEST (EnvFollMod, StoredRangesNarrowerThanOneDecibelAreWidened)
{
    const struct { double min, max; float expectedMin, expectedMax; } cases[] = {
        { -60.0, 0.0,   -60.0f, 0.0f },
        { 0.0,   -10.0, -11.0f, -10.0f },   // the minimum falls to the maximum, then widens
        { -10.0, -10.0, -11.0f, -10.0f },
        { -20.0, -19.5, -20.5f, -19.5f },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("mod0");
        tree.setProperty ("envRange_min", c.min, nullptr);
        tree.setProperty ("envRange_max", c.max, nullptr);

        EnvFollMod env;
        env.loadState (tree);
        EXPECT_FLOAT_EQ (env.getRangeMin(), c.expectedMin) << c.min << " " << c.max;
        EXPECT_FLOAT_EQ (env.getRangeMax(), c.expectedMax) << c.min << " " << c.max;

        SourceTest::prepare (env);
        AutoMod::ModState state;
        // Converts the stored maximum from decibels to a gain, so -10 dB becomes about 0.316, at
        // the top of the range.
        state.inputLevel = std::pow (10.0f, (float) c.max / 20.0f);
        const auto out = SourceTest::renderSamples (env, state, 480);

        for (auto v : out)
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
    }
}

TEST (EnvFollMod, FollowsPerSampleInputWhenTheStateHasIt)
{
    EnvFollMod env;
    SourceTest::prepare (env);
    env.attack->setPlainValue (0.1f);

    AutoMod::ModState state;
    // The block level is silent, so the rise at the last sample can only come from the per-sample
    // input.
    state.inputLevel = 0.0f;
    state.inputSamples.assign (64, 0.001f);     // -60 dB: the bottom of the range
    state.inputSamples[63] = 1.0f;
    state.blockSize = 64;
    env.process (state);

    // The shortest attack (0.1 ms) moves a fifth of the way in one sample.
    EXPECT_NEAR (state.output[10], 0.0f, 1.0e-6f);
    // 0.1 ms are 4.8 samples, so one step covers 1 - exp (-1 / 4.8), about 0.19.
    EXPECT_NEAR (state.output[63], 1.0 - std::exp (-1.0 / 4.8), 1.0e-5);
}

TEST (EnvFollMod, StateRoundTripsByteForByte)
{
    EnvFollMod env;
    env.attack->setPlainValue (30.0f);
    env.release->setPlainValue (900.0f);
    env.attackSlope->setPlainValue (20.0f);
    env.hold->setPlainValue (5.0f);
    env.setRange (-40.0f, -6.0f);

    EnvFollMod copy;
    copy.loadState (SourceTest::saved (env));
    EXPECT_EQ (SourceTest::savedBytes (copy), SourceTest::savedBytes (env));
    // Equal bytes alone would not show that the range was restored to the values set above.
    EXPECT_FLOAT_EQ (copy.getRangeMin(), -40.0f);
}
