/*
 * Checks two related circuits, MirrorSVF and SkewedMirror, that pair a filter at the cutoff with
 * one at its reflection about a mirror point on the Mel frequency scale, along with the lookup
 * tables for that scale. A shared helper prepares and tunes either circuit, and most tests then
 * read its derived values or its display response. Others measure the real output against that
 * display, sweep the cutoff against a freshly tuned circuit, or feed in a NaN.
 */
#include <gtest/gtest.h>

#include "dsp/filters/FilterMeasurement.h"
#include "dsp/filters/FilterTables.h"
#include "dsp/filters/MirrorSVF.h"
#include "dsp/filters/SkewedMirror.h"
#include "framework/parameters/SharedValueRanges.h"

using namespace FilterMeasurement;

namespace
{
    // The circuit type is a template argument so that both classes go through the same setup;
    // knob2 is a resonance or, in the shelf modes, a boost in decibels.
    template <typename Circuit = MirrorSVF>
    std::unique_ptr<Circuit> makeMirror (int mode, float cutoff, float knob2, float center, float slope)
    {
        auto mirror = std::make_unique<Circuit>();
        prepare (*mirror);
        mirror->setFilterMode (mode);
        mirror->setParameters (cutoff, knob2, center, slope);
        return mirror;
    }

    float position (float hertz)    { return convertSpectrumNormalized_Mel (0.0f, 0.0f, hertz); }
}

TEST (FilterTables, SpectrumTablesFollowTheMelConversions)
{
    const auto& tables = FilterTables::get();

    // The sweep climbs in 1 % steps and ends at 21609 Hz, which is 0.49 x 44100.
    for (auto hertz = 20.0f; hertz < 21609.0f; hertz *= 1.01f)
    {
        EXPECT_NEAR (tables.spectrumPosition (hertz), position (hertz), 2e-5f) << hertz;
        const auto p = position (hertz);
        EXPECT_NEAR (tables.spectrumFrequency (p), convertSpectrumFullRange_Mel (0.0f, 0.0f, p), hertz * 1e-4f) << hertz;
    }

    // Out-of-range input is held at the ends of the scale, and a NaN counts as the bottom, so a
    // lookup still gives a usable position.
    EXPECT_EQ (tables.spectrumPosition (5.0f), 0.0f);
    EXPECT_EQ (tables.spectrumPosition (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (tables.spectrumPosition (30000.0f), 1.0f);
    EXPECT_NEAR (tables.spectrumFrequency (-1.0f), 20.0f, 1e-3f);
    EXPECT_NEAR (tables.spectrumFrequency (2.0f), 20000.0f, 0.5f);
}

TEST (MirrorSVF, TheCutoffAtTheMirrorPointIsItsOwnMirror)
{
    // Center 50 %: the mirror point is half-way between 20 Hz and 0.49 x the rate on the scale.
    const auto mirrorPoint = 0.5f * (position (20.0f) + position (0.49f * 44100.0f));
    const auto atMirror = convertSpectrumFullRange_Mel (0.0f, 0.0f, mirrorPoint);
    const auto mirror = makeMirror (1, atMirror, 0.707f, 50.0f, 12.0f);
    EXPECT_NEAR (mirror->getMirrorFrequency(), mirror->getCutoffFrequency(), atMirror * 1e-4f);

    // Away from it, the two frequencies lie on either side, equally far on the scale.
    for (const auto cutoff : { 100.0f, 3000.0f })
    {
        for (const auto center : { 25.0f, 50.0f, 75.0f })
        {
            const auto m = makeMirror (1, cutoff, 0.707f, center, 12.0f);
            const auto point = position (20.0f) + (position (0.49f * 44100.0f) - position (20.0f)) * center / 100.0f;
            // Reflecting about the point gives 2 * point - position. At center 75 a 100 Hz cutoff,
            // near the bottom of the scale, would land beyond 1, so the limit holds it at the top.
            const auto expected = convertSpectrumFullRange_Mel (0.0f, 0.0f, juce::jlimit (0.0f, 1.0f, 2.0f * point - position (cutoff)));
            EXPECT_NEAR (m->getMirrorFrequency(), juce::jlimit (20.0f, 21609.0f, expected), expected * 2e-4f) << cutoff << " " << center;
        }
    }
}

TEST (MirrorSVF, NotchDepthFollowsTheResonance)
{
    const struct { float resonance, scale; } cases[] = { { 10.0f, 0.936904f }, { 0.707f, 0.177454f }, { 5.0f, 0.748811f } };

    for (const auto& c : cases)
        for (const auto mode : { 4, 10 })
            EXPECT_NEAR (makeMirror (mode, 1000.0f, c.resonance, 50.0f, 12.0f)->getOutputScale(), c.scale, 1e-5f) << c.resonance;
}

TEST (MirrorSVF, LowPassPairsWithAHighPassAtTheMirror)
{
    // Mode 1, low cutoff: a low-pass at 100 Hz and a high-pass high up, rejecting the band between.
    const auto mirror = makeMirror (1, 100.0f, 0.707f, 50.0f, 24.0f);
    const auto fm = mirror->getMirrorFrequency();
    // The checks below take 1000 Hz to lie well inside the rejected band, so the test stops here
    // if the mirror is not far above it.
    ASSERT_GT (fm, 4000.0f);
    EXPECT_GT (toDb (mirror->getMagnitudeForFrequency (30.0f, 44100.0f)), -1.0);
    EXPECT_LT (toDb (mirror->getMagnitudeForFrequency (1000.0f, 44100.0f)), -30.0);
    // Once the mirror passes 12500 Hz, 1.6 times it exceeds 20 kHz; the cap keeps the probe below
    // half the sample rate.
    EXPECT_GT (toDb (mirror->getMagnitudeForFrequency (juce::jmin (fm * 1.6f, 20000.0f), 44100.0f)), -2.0);

    // Mode 2 with the cutoff below the mirror point: the high-pass at the cutoff and the
    // low-pass at the mirror overlap in a band between them, which stands out above the rest.
    const auto band = makeMirror (2, 200.0f, 0.707f, 50.0f, 24.0f);
    // The geometric mean of the two frequencies is the same ratio away from each, so it sits in
    // the middle of the band.
    const auto inBand = toDb (band->getMagnitudeForFrequency (std::sqrt (200.0f * band->getMirrorFrequency()), 44100.0f));
    EXPECT_GT (inBand - toDb (band->getMagnitudeForFrequency (25.0f, 44100.0f)), 5.0);
    EXPECT_GT (inBand - toDb (band->getMagnitudeForFrequency (20000.0f, 44100.0f)), 5.0);
}

TEST (MirrorSVF, PartialSectionsApplyAFractionalPowerOfTheirGain)
{
    const auto& tables = FilterTables::get();
    // At 12 dB per section, a slope of 18 makes one full section and half of a second.
    const auto mirror = makeMirror (1, 1000.0f, 0.707f, 50.0f, 18.0f);
    const auto r = std::pow (10.0, (0.707 / 10.0 * 24.0 / 20.0 + 0.150515) / 1.5);
    const auto q = (double) tables.interpolatedButterworthQ (1.5f, 1) * r;

    EXPECT_EQ (mirror->getActiveSections(), 2);
    EXPECT_EQ (mirror->getSectionAmount (0), 1.0f);
    // The amount a blends a section's gain as 1 + a * (q - 1), chosen here to equal the square
    // root of q, its half power. With q = 4 that is (2 - 1) / (4 - 1) = 1/3, and 1 + 3 / 3 = 2.
    EXPECT_NEAR (mirror->getSectionAmount (1), (std::sqrt (q) - 1.0) / (q - 1.0), 1e-5);
    EXPECT_EQ (mirror->getSectionAmount (2), 0.0f);

    // In a shelf mode the fraction applies to the shelf's gain.
    const auto shelf = makeMirror (5, 1000.0f, 12.0f, 50.0f, 18.0f);
    // 12 dB spread over 1.5 sections is 8 dB each, a gain of about 2.512, so the half section's
    // amount is about 0.387.
    const auto gain = std::pow (10.0, 12.0 / (1.5 * 20.0));
    EXPECT_NEAR (shelf->getSectionAmount (1), (std::sqrt (gain) - 1.0) / (gain - 1.0), 1e-5);

    // Slopes past the knob stay within eight sections.
    EXPECT_EQ (makeMirror (1, 1000.0f, 0.707f, 50.0f, 400.0f)->getActiveSections(), 8);
}

TEST (SkewedMirror, CrossfadesFromFilterAAtTheBottomToFilterBAtTheTop)
{
    // Cutoffs past either end, 10 and 25000 Hz, keep the balance of that end instead of running
    // beyond 0 to 1.
    const struct { float cutoff, balance; } cases[] = { { 20.0f, 1.0f }, { 10.0f, 1.0f }, { 21609.0f, 0.0f }, { 25000.0f, 0.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (makeMirror<SkewedMirror> (1, c.cutoff, 0.707f, 50.0f, 12.0f)->getBalanceA(), c.balance, 1e-5f) << c.cutoff;

    const auto middle = makeMirror<SkewedMirror> (1, 1000.0f, 0.707f, 50.0f, 12.0f)->getBalanceA();
    EXPECT_GT (middle, 0.1f);
    EXPECT_LT (middle, 0.9f);
    EXPECT_EQ (makeMirror<MirrorSVF> (1, 1000.0f, 0.707f, 50.0f, 12.0f)->getBalanceA(), 1.0f);
}

TEST (SkewedMirror, ShelfBoostIsInDecibels)
{
    // The default boost of 0 dB leaves every shelf mode flat.
    for (const auto mode : { 5, 6, 7, 11 })
    {
        // Here knob2 is the boost, so 0 means 0 dB and not a resonance of zero.
        const auto skewed = makeMirror<SkewedMirror> (mode, 1000.0f, 0.0f, 50.0f, 24.0f);

        for (const auto f : { 30.0f, 1000.0f, 15000.0f })
            EXPECT_NEAR (toDb (skewed->getMagnitudeForFrequency (f, 44100.0f)), 0.0, 1e-4) << mode << " " << f;
    }

    EXPECT_GT (toDb (makeMirror<SkewedMirror> (5, 500.0f, 12.0f, 50.0f, 12.0f)->getMagnitudeForFrequency (25.0f, 44100.0f)), 6.0);
}

TEST (MirrorSVF, MeasuredResponseMatchesTheDisplay)
{
    // The slopes of 18 and 30 leave a partial section, so the fractional blend is measured as well
    // as the whole sections.
    const struct { int mode; float cutoff, knob2, center, slope; } cases[] = {
        { 1, 200.0f, 0.707f, 50.0f, 12.0f }, { 1, 1000.0f, 2.0f, 40.0f, 30.0f }, { 2, 300.0f, 0.707f, 60.0f, 24.0f },
        { 3, 800.0f, 1.0f, 50.0f, 18.0f }, { 4, 500.0f, 5.0f, 50.0f, 24.0f }, { 10, 3000.0f, 8.0f, 70.0f, 12.0f },
        { 5, 300.0f, 9.0f, 50.0f, 24.0f }, { 6, 2000.0f, -9.0f, 30.0f, 12.0f }, { 7, 1000.0f, 6.0f, 50.0f, 36.0f },
        { 9, 1000.0f, 0.707f, 50.0f, 24.0f }, { 11, 600.0f, 4.0f, 50.0f, 18.0f }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + " cutoff " + juce::String (c.cutoff) + " slope " + juce::String (c.slope));
        expectDisplayMatchesMeasurement (*makeMirror<MirrorSVF> (c.mode, c.cutoff, c.knob2, c.center, c.slope), 0.05);
        expectDisplayMatchesMeasurement (*makeMirror<SkewedMirror> (c.mode, c.cutoff, c.knob2, c.center, c.slope), 0.05);
    }
}

TEST (MirrorSVF, ModulatedCutoffMatchesAFreshlyTunedCircuit)
{
    // The incremental update under a cutoff sweep must leave the circuit where a full update puts it.
    for (const auto mode : { 1, 4, 5, 7 })
    {
        auto swept = makeMirror (mode, 100.0f, 3.0f, 40.0f, 30.0f);

        for (auto cutoff = 100.0f; cutoff < 5000.0f; cutoff *= 1.05f)
            swept->setParameters (cutoff, 3.0f, 40.0f, 30.0f);

        // The 5 % steps stop short of 5000 Hz, so this last call puts the swept circuit on exactly
        // the cutoff of the fresh one.
        swept->setParameters (5000.0f, 3.0f, 40.0f, 30.0f);
        const auto fresh = makeMirror (mode, 5000.0f, 3.0f, 40.0f, 30.0f);

        // Equality is exact: any rounding drift gathered over the sweep would show up here.
        for (const auto f : logFrequencies (20))
            EXPECT_EQ (swept->getMagnitudeForFrequency ((float) f, 44100.0f), fresh->getMagnitudeForFrequency ((float) f, 44100.0f)) << mode;
    }
}

TEST (MirrorSVF, NonFiniteInputResetsTheCircuit)
{
    // A slope of 36 runs three sections, and state left in any of them after the NaN would break
    // the sample-exact match with the fresh circuit.
    const auto mirror = makeMirror (1, 500.0f, 2.0f, 50.0f, 36.0f);
    EXPECT_EQ (mirror->processSample (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    const auto fresh = makeMirror (1, 500.0f, 2.0f, 50.0f, 36.0f);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (mirror->processSample (0.25f), fresh->processSample (0.25f));
}
