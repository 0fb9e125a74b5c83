/*
 * Tests two saturating cascades, SaturatedSVF and SaturatedStageSVF: how drive and resonance are
 * spread over the sections, how small signals compare with the display, and what happens at
 * unusual modes and slopes. Filters are configured with mode, cutoff, second knob, drive and
 * slope, then read through getters or measured with a small-signal response or noise. SaturatedSVF
 * has a random tolerance for each stage, so tests that compare two of its outputs must give both
 * the same seed.
 */
#include <gtest/gtest.h>

#include "dsp/filters/AnalogFilterTesting.h"
#include "dsp/filters/FilterMath.h"
#include "dsp/filters/SaturatedStageSVF.h"
#include "dsp/filters/SaturatedSVF.h"

using namespace FilterMeasurement;
using namespace AnalogFilterTesting;

TEST (SaturatedSVF, ToleranceSeedsGiveReproducibleSpreadsWithinOnePointFivePercent)
{
    SaturatedSVF a (42), b (42), c (43);
    // Without a seed each instance draws its own spread, so two default-built filters must not
    // match.
    SaturatedSVF left, right;
    bool seedsDiffer = false, instancesDiffer = false;

    for (int i = 0; i < FilterTopology::maxStages; ++i)
    {
        EXPECT_GE (a.getTolerance (i), 0.985f);
        EXPECT_LE (a.getTolerance (i), 1.015f);
        EXPECT_EQ (a.getTolerance (i), b.getTolerance (i));
        // One differing stage is enough; asking every stage to differ would fail on a chance
        // match.
        seedsDiffer = seedsDiffer || a.getTolerance (i) != c.getTolerance (i);
        instancesDiffer = instancesDiffer || left.getTolerance (i) != right.getTolerance (i);
    }

    EXPECT_TRUE (seedsDiffer);
    EXPECT_TRUE (instancesDiffer);
}

TEST (SaturatedSVF, DriveGainAndFullResonanceQuality)
{
    // The gain is 1 + drive / 10, so 100 gives 11; 500 would give 51 and is held at 20.
    const std::pair<float, double> drives[] { { 0.0f, 1.0 }, { 100.0f, 11.0 }, { 500.0f, 20.0 } };

    for (const auto& [drive, gain] : drives)
    {
        SaturatedSVF filter (1);
        configure (filter, 1, 1000.0f, 0.707f, drive, 12.0f);
        EXPECT_DOUBLE_EQ (filter.getDriveGain(), gain) << drive;
    }

    // Resonance 10: a total quality of 20, its n-th root per section.
    for (const auto slope : { 12.0f, 24.0f })
    {
        SaturatedSVF filter (1);
        configure (filter, 1, 1000.0f, 10.0f, 0.0f, slope);
        const auto sections = (int) (slope / 12.0f);
        // Dividing by the first section's Butterworth quality, 0.70711 for one section and
        // 0.541196 for two, leaves the resonance factor: 20 for one section and the square root of
        // 20, about 4.472, for two. The sections together then still multiply up to 20.
        EXPECT_NEAR (filter.getStageQ (0) / (sections == 1 ? 0.70711f : 0.541196f), std::pow (20.0f, 1.0f / (float) sections), 1.0e-3f);
    }
}

TEST (SaturatedSVF, SmallSignalResponseMatchesTheDisplay)
{
    struct Case { int mode; float knob2, slope; };
    const Case cases[] { { 1, 0.707f, 12.0f }, { 1, 4.0f, 36.0f }, { 2, 0.707f, 24.0f }, { 3, 2.0f, 12.0f }, { 4, 0.707f, 24.0f },
                         { 5, 12.0f, 96.0f }, { 6, -6.0f, 48.0f }, { 7, 9.0f, 48.0f } };

    for (const auto& c : cases)
    {
        SaturatedSVF filter (7);
        configure (filter, c.mode, 1000.0f, c.knob2, 0.0f, c.slope);
        const auto response = smallSignalResponse (filter);

        for (const auto f : { 60.0, 500.0, 1000.0, 2000.0, 8000.0 })
        {
            const auto display = toDb (filter.getMagnitudeForFrequency ((float) f, 44100.0f));

            // Below -60 dB, as at the bottom of the notch, the 0.1 dB comparison is skipped.
            if (display > -60.0)
                EXPECT_NEAR (toDb (magnitudeAt (response, f)), display, 0.1) << "mode " << c.mode << " " << f << " Hz";
        }
    }
}

TEST (SaturatedSVF, MorphModesRunAsLowPass)
{
    const auto input = noise (4096, 12);
    SaturatedSVF lowPass (3);
    configure (lowPass, 1, 900.0f, 2.0f, 40.0f, 24.0f);
    const auto reference = run (lowPass, input);

    for (const auto mode : { 9, 10 })
    {
        // The seed has to be the reference's 3: other stage tolerances would change the output and
        // hide whether the mode fell back.
        SaturatedSVF filter (3);
        configure (filter, mode, 900.0f, 2.0f, 40.0f, 24.0f);
        EXPECT_EQ (run (filter, input), reference) << mode;
    }
}

//==============================================================================
TEST (SaturatedStageSVF, DriveIsSharedAmongTheSections)
{
    // The gain above 1 is divided by the number of sections: drive 100 over four sections gives 1
    // + 10 / 4 = 3.5, and drive 50 over two gives 1 + 5 / 2 = 3.5.
    const std::tuple<float, float, double> cases[] { { 100.0f, 48.0f, 3.5 }, { 100.0f, 12.0f, 11.0 }, { 0.0f, 96.0f, 1.0 }, { 50.0f, 24.0f, 3.5 } };

    for (const auto& [drive, slope, gain] : cases)
    {
        SaturatedStageSVF filter;
        configure (filter, 1, 1000.0f, 0.707f, drive, slope);
        EXPECT_DOUBLE_EQ (filter.getDriveGain(), gain) << drive << " " << slope;
    }
}

TEST (SaturatedStageSVF, ShelfBoostLosesTheBiasedSaturatorsSlopeInEverySection)
{
    // The saturator runs at its bias 0.5 with drive 0, where its slope is below 1 (about
    // -1.98 dB); a +12 dB low shelf therefore measures 12 dB less that loss per section: about
    // +10 dB with one section (slope 96), and less than the shelf alone with more sections.
    const auto h = 1.0e-3f;
    // A central difference approximates the soft clipper's derivative at the bias, so the expected
    // loss follows the clipper if its curve changes.
    const auto slopeAtBias = (FilterMath::softClip (0.5f + h) - FilterMath::softClip (0.5f - h)) / (2.0f * h);
    // For this shelf the section count rises as the slope falls: 96 gives one section and 96 x 6 /
    // 7, about 82.3, gives two. The expected levels are about 12 - 1.98 = 10.0 dB and 12 - 3.96 =
    // 8.0 dB.
    const std::pair<float, int> cases[] { { 96.0f, 1 }, { 96.0f * 6.0f / 7.0f, 2 } };

    for (const auto& [slope, sections] : cases)
    {
        SaturatedStageSVF filter;
        configure (filter, 5, 1000.0f, 12.0f, 0.0f, slope);
        EXPECT_EQ (filter.getActiveStages(), sections);
        const auto response = smallSignalResponse (filter, 1.0e-4f, 65536);
        EXPECT_NEAR (toDb (magnitudeAt (response, 100.0)), 12.0 + sections * toDb (slopeAtBias), 0.3) << sections;
    }
}

TEST (SaturatedStageSVF, ModesOfTheCleanTable)
{
    const auto input = noise (4096, 13);
    SaturatedStageSVF notch, lpNotchHp;
    configure (notch, 4, 900.0f, 2.0f, 40.0f, 24.0f);
    configure (lpNotchHp, 10, 900.0f, 2.0f, 40.0f, 24.0f);
    // Modes 4 and 10 must give identical samples. These filters take no seed, so two instances
    // with equal knobs can be compared exactly.
    EXPECT_EQ (run (notch, input), run (lpNotchHp, input));

    SaturatedStageSVF morph;
    configure (morph, 9, 900.0f, 2.0f, 40.0f, 24.0f);
    // Mode 9 has the weights that the morphing cascades reach at the middle of their mode 9
    // travel.
    EXPECT_EQ (morph.getMixWeight (FilterTopology::lowPassWeight), 0.5);
    EXPECT_EQ (morph.getMixWeight (FilterTopology::bandPassWeight), 1.0);
    EXPECT_EQ (morph.getMixWeight (FilterTopology::highPassWeight), 0.5);
}

TEST (SaturatedStageSVF, SmallSignalsKeepTheirLevelAtEveryDrive)
{
    // The saturator works around a fixed bias on its rising side: at any drive a small signal
    // passes one section with the slope at the bias (about -1.98 dB), never inverted or lost.
    const auto h = 1.0e-3f;
    const auto slopeAtBias = (FilterMath::softClip (0.5f + h) - FilterMath::softClip (0.5f - h)) / (2.0f * h);

    for (const auto drive : { 0.0f, 50.0f, 100.0f })
    {
        SaturatedStageSVF filter;
        // The cutoff lies far above the 200 Hz test point, so the low-pass itself adds no loss
        // there and only the saturator's slope remains.
        configure (filter, 1, 4000.0f, 0.707f, drive, 12.0f);
        const auto response = smallSignalResponse (filter, 1.0e-3f, 16384);
        // The drive gain runs from 1 to 11 over these cases, which would be almost 21 dB if it
        // were not taken back out after the saturator.
        EXPECT_NEAR (toDb (magnitudeAt (response, 200.0)), toDb (slopeAtBias), 0.1) << drive;
    }
}

TEST (SaturatedCascades, SlopesOutsideTheKnobStayWithinTheCascade)
{
    const auto input = noise (2048, 14);

    // The first three slopes are below one full stage and must still leave one running; 200 / 12
    // is already more than 16 stages and must be held at the cascade's size.
    for (const auto slope : { -12.0f, 0.0f, 1.0f, 200.0f, 1.0e6f })
    {
        // A pass mode, a shelf and a peak are all tried, because the shelf turns its slope into a
        // section count differently from the low-pass.
        for (const auto mode : { 1, 5, 7 })
        {
            SaturatedSVF analog (5);
            SaturatedStageSVF warm;
            configure (analog, mode, 1000.0f, 3.0f, 50.0f, slope);
            configure (warm, mode, 1000.0f, 3.0f, 50.0f, slope);

            for (const FilterTopology* circuit : { (const FilterTopology*) &analog, (const FilterTopology*) &warm })
                EXPECT_TRUE (std::isfinite (circuit->getMagnitudeForFrequency (1000.0f, 44100.0f)));

            EXPECT_GE (analog.getActiveStages(), 1);
            EXPECT_LE (analog.getActiveStages(), FilterTopology::maxStages);
            EXPECT_GE (warm.getActiveStages(), 1);
            EXPECT_LE (warm.getActiveStages(), FilterTopology::maxStages);

            for (const auto y : run (analog, input))
                ASSERT_TRUE (std::isfinite (y)) << slope << " " << mode;

            for (const auto y : run (warm, input))
                ASSERT_TRUE (std::isfinite (y)) << slope << " " << mode;
        }
    }
}

TEST (SaturatedCascades, AModeChangeIsHeardAtOnceWithSteadyKnobs)
{
    // Switching to the low shelf reads the second knob as a boost at once, without waiting for
    // a knob to move: +12 dB below the cutoff (less the Warm stage's saturator slope).
    SaturatedSVF analog (2);
    SaturatedStageSVF warm;
    configure (analog, 1, 1000.0f, 12.0f, 0.0f, 96.0f);
    configure (warm, 1, 1000.0f, 12.0f, 0.0f, 96.0f);
    // Only the mode changes here. The second knob stays at 12, a resonance until now and a 12 dB
    // boost from this call on, and the slope of 96 has to be read anew as a shelf slope.
    analog.setFilterMode (5);
    warm.setFilterMode (5);

    EXPECT_NEAR (toDb (magnitudeAt (smallSignalResponse (analog), 60.0)), 12.0, 0.3);
    EXPECT_NEAR (toDb (analog.getMagnitudeForFrequency (60.0f, 44100.0f)), 12.0, 0.3);
    // One section gives about 10 dB. Two would give about 8, so the bound of 9 also catches a
    // section count that did not follow the mode.
    EXPECT_GT (toDb (magnitudeAt (smallSignalResponse (warm, 1.0e-3f, 65536), 100.0)), 9.0);
}
