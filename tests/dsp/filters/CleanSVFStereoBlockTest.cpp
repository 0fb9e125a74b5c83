/*
 * Holds the stereo calls of the filter cascade to the output of separate mono calls, sample for
 * sample and without tolerance. Each comparison builds two sets of identically configured
 * channels, feeds both the same noise, and filters one set through the left channel with the right
 * passed in, the other channel by channel. Filter state lives in the channels, so the blocks have
 * to run in the same order and lengths on both sides.
 */
#include <gtest/gtest.h>

#include "dsp/filters/CleanSVFChannel.h"
#include "dsp/filters/LinearSVF.h"
#include "dsp/filters/FilterMeasurement.h"

#include <array>
#include <memory>
#include <vector>

namespace
{
    struct StereoCase
    {
        bool linear;
        int mode;
        float spread;
        float slope;
        float resonance;
    };

    std::unique_ptr<CleanSVF> makeChannel (const StereoCase& c, float channel)
    {
        return makeCleanSVFChannel (c.linear, c.mode, channel, c.resonance, c.spread, c.slope);
    }

    // The seed fixes the sequence, so calling this again with the same seed gives back the
    // unfiltered input. Left and right use different seeds, so a swap of the two channels would
    // show.
    std::vector<float> noise (int seed)
    {
        juce::Random random (seed);
        std::vector<float> samples (3000);

        for (auto& x : samples)
            x = random.nextFloat() * 2.0f - 1.0f;

        return samples;
    }

    // The parameterised tests are listed under Cascades/CleanSVFStereoBlock, while the plain tests
    // further down form a suite without that prefix; a name filter has to allow for both.
    class CleanSVFStereoBlock : public ::testing::TestWithParam<StereoCase> {};
}

// Both channels filtered in one call give exactly what each channel's own block call gives.
TEST_P (CleanSVFStereoBlock, MatchesEachChannelFilteredOnItsOwn)
{
    const auto c = GetParam();
    auto left = makeChannel (c, 0.0f), right = makeChannel (c, 1.0f);
    auto leftAlone = makeChannel (c, 0.0f), rightAlone = makeChannel (c, 1.0f);

    auto l = noise (1), r = noise (2);
    auto lAlone = l, rAlone = r;

    // Several blocks of uneven length, so the state carries across calls.
    for (const auto& [start, length] : { std::pair { 0, 1 }, std::pair { 1, 511 }, std::pair { 512, 64 }, std::pair { 576, 2424 } })
    {
        left->processStereoBlock (right.get(), l.data() + start, r.data() + start, length);
        leftAlone->processBlock (lAlone.data() + start, length);
        rightAlone->processBlock (rAlone.data() + start, length);
    }

    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l[i], lAlone[i]) << i;
        ASSERT_EQ (r[i], rAlone[i]) << i;
    }

    EXPECT_NE (l, noise (1));   // it filtered
}

// Both variants take part. The cases with a spread give left and right different cutoffs, so
// coefficients shared between the channels by mistake would be heard there; the cases with no
// spread would not reveal it.
INSTANTIATE_TEST_SUITE_P (Cascades, CleanSVFStereoBlock,
                          ::testing::Values (StereoCase { true, 1, 0.0f, 24.0f, 0.707f }, StereoCase { false, 1, 60.0f, 24.0f, 2.0f },
                                             StereoCase { false, 3, 30.0f, 42.0f, 0.707f }, StereoCase { true, 2, 0.0f, 96.0f, 4.0f },
                                             StereoCase { false, 5, 0.0f, 60.0f, 6.0f }));

TEST (CleanSVFStereoBlock, WithoutARightChannelFiltersTheLeftAlone)
{
    const StereoCase c { true, 1, 0.0f, 24.0f, 0.707f };
    auto left = makeChannel (c, 0.0f), alone = makeChannel (c, 0.0f);
    auto l = noise (3), lAlone = l;

    left->processStereoBlock (nullptr, l.data(), nullptr, (int) l.size());
    alone->processBlock (lAlone.data(), (int) lAlone.size());
    EXPECT_EQ (l, lAlone);
}

// A held run hands both channels to the stereo block only while they run the same number of
// sections; otherwise each channel filters with its own count, as on its own.
TEST (CleanSVFStereoBlock, HeldRunOfChannelsWithTheirOwnSectionCountsMatchesEachAlone)
{
    struct Pair { float leftSlope, rightSlope; };

    for (const auto& p : { Pair { 24.0f, 36.0f }, Pair { 36.0f, 24.0f }, Pair { 24.0f, 24.0f }, Pair { 48.0f, 12.0f } })
    {
        const StereoCase leftCase { false, 1, 20.0f, p.leftSlope, 2.0f }, rightCase { false, 1, 20.0f, p.rightSlope, 2.0f };
        auto left = makeChannel (leftCase, 0.0f), right = makeChannel (rightCase, 1.0f);
        auto leftAlone = makeChannel (leftCase, 0.0f), rightAlone = makeChannel (rightCase, 1.0f);
        // Secures the premise of the comparison: at 12 dB per section, slopes 24 and 36 run two
        // and three sections, while 24 and 24 run two each.
        ASSERT_EQ (left->getActiveStages() == right->getActiveStages(), p.leftSlope == p.rightSlope);

        auto l = noise (4), r = noise (5);
        auto lAlone = l, rAlone = r;
        // These are the left channel's knobs, in the order setParameters takes them. Where the
        // slopes differ, the right channel's slope is not among them, yet its output still has to
        // match a channel running with its own slope.
        const std::array knobs { 1500.0f, 2.0f, 20.0f, p.leftSlope };

        for (const auto& [start, length] : { std::pair { 0, 64 }, std::pair { 64, 448 }, std::pair { 512, 2488 } })
        {
            left->processStereoHeldRun (right.get(), l.data() + start, r.data() + start, length, knobs, false);
            leftAlone->processBlock (lAlone.data() + start, length);
            rightAlone->processBlock (rAlone.data() + start, length);
        }

        EXPECT_EQ (l, lAlone) << p.leftSlope << " / " << p.rightSlope;
        EXPECT_EQ (r, rAlone) << p.leftSlope << " / " << p.rightSlope;
        EXPECT_NE (r, noise (5));   // it filtered
    }
}
