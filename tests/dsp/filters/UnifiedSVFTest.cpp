/*
 * Pins down the filter's parameter mapping, frequency response and numerical limits with
 * GoogleTest. Each test that runs a filter builds a fresh one through makeUnified, so no filter
 * state passes between tests. Some tests read back derived values such as the section count,
 * feedback and G. Others compare the displayed response with a measurement or with known levels,
 * or push noise and non-finite samples through processSample.
 */
#include <gtest/gtest.h>

#include "dsp/filters/FilterMeasurement.h"
#include "dsp/filters/UnifiedSVF.h"

using namespace FilterMeasurement;

namespace
{
    // Prepares the filter before it sets the mode and parameters, and hands ownership to the
    // caller.
    std::unique_ptr<UnifiedSVF> makeUnified (int mode, float cutoff, float knob2, float knob3, float slope, double rate = sampleRate)
    {
        auto svf = std::make_unique<UnifiedSVF>();
        prepare (*svf, rate);
        svf->setFilterMode (mode);
        svf->setParameters (cutoff, knob2, knob3, slope);
        return svf;
    }

    // The fixed seed gives every call the same sequence, so two filters can be compared sample for
    // sample. The run also leaves its history in svf, which callers can use as a warm-up.
    std::vector<float> noiseThrough (UnifiedSVF& svf, float amplitude = 0.5f, int n = 4096)
    {
        juce::Random random (9);
        std::vector<float> out ((size_t) n);

        for (auto& y : out)
            y = svf.processSample ((random.nextFloat() * 2.0f - 1.0f) * amplitude);

        return out;
    }
}

TEST (UnifiedSVF, SlopeSetsTwelveDecibelsPerSection)
{
    // Sections are slope / 12 held to 1..8, and the processed count rounds up: 30 gives 2.5
    // sections, 3 processed; 6 gives 0.5, raised to 1; 500 is held at 8.
    const struct { float slope; float sections; int processed; } cases[] = {
        { 12.0f, 1.0f, 1 }, { 24.0f, 2.0f, 2 }, { 30.0f, 2.5f, 3 }, { 96.0f, 8.0f, 8 }, { 6.0f, 1.0f, 1 }, { 500.0f, 8.0f, 8 }
    };

    for (const auto& c : cases)
    {
        const auto svf = makeUnified (1, 1000.0f, 0.707f, 0.0f, c.slope);
        EXPECT_FLOAT_EQ (svf->getSections(), c.sections) << c.slope;
        EXPECT_EQ (svf->getProcessedSections(), c.processed) << c.slope;
    }
}

TEST (UnifiedSVF, OneSectionRunsWithoutGlobalFeedback)
{
    for (const auto mode : { 1, 2, 3, 4 })
    {
        const auto still = makeUnified (mode, 1000.0f, 2.0f, 0.0f, 12.0f);
        const auto driven = makeUnified (mode, 1000.0f, 2.0f, 80.0f, 12.0f);
        // Shows that knob3 does reach the feedback value, so the equal outputs below mean a single
        // section leaves it unused.
        EXPECT_NE (still->getFeedback(), driven->getFeedback());
        EXPECT_EQ (noiseThrough (*still), noiseThrough (*driven)) << mode;
    }
}

TEST (UnifiedSVF, DriveSpansTheFeedbackOverItsWholeTravel)
{
    // The setting is 0.5 + 0.195 * drive and the feedback s * s / (1 + s * s): drive 12.8205 gives
    // 3, then 9 / 10. At 20 that formula would give about 0.9975, but 0.995 is expected, the upper
    // limit.
    const struct { float drive, setting, feedback; } cases[] = {
        { 0.0f, 0.5f, 0.2f }, { 2.5641f, 1.0f, 0.5f }, { 12.8205f, 3.0f, 0.9f }, { 100.0f, 20.0f, 0.995f }
    };

    for (const auto& c : cases)
    {
        const auto svf = makeUnified (1, 1000.0f, 0.707f, c.drive, 48.0f);
        EXPECT_NEAR (svf->getFeedbackSetting(), c.setting, 1e-4f) << c.drive;
        EXPECT_NEAR (svf->getFeedback(), c.feedback, 1e-4f) << c.drive;
    }

    auto previous = 0.0f;

    // Stops at 60, where the feedback is about 0.993. From about 70 on it would sit at the limit
    // and the strict comparison would fail.
    for (int drive = 0; drive <= 60; drive += 5)
    {
        const auto feedback = makeUnified (1, 1000.0f, 0.707f, (float) drive, 48.0f)->getFeedback();
        EXPECT_GT (feedback, previous) << drive;
        previous = feedback;
    }
}

TEST (UnifiedSVF, CutoffIsLimitedBelowNyquist)
{
    const auto svf = makeUnified (1, 30000.0f, 0.707f, 0.0f, 24.0f, 48000.0);
    // A cutoff of 30000 is held to 0.48 of the rate, 23040 Hz. The fraction approximates tan (pi *
    // 0.48) and comes to about 16, so the 0.97 limit decides the result.
    EXPECT_FLOAT_EQ (svf->getG(), std::min (0.97f, (1.0f - 0.721125f * 0.48f * 0.48f) * 3.1415927f * 0.48f / (1.0f - 4.0f * 0.48f * 0.48f)));
    EXPECT_LE (svf->getG(), 0.97f);
    EXPECT_EQ (svf->getG(), makeUnified (1, 23040.0f, 0.707f, 0.0f, 24.0f, 48000.0)->getG());
}

TEST (UnifiedSVF, MeasuredResponseMatchesTheSolvedLoop)
{
    // The display is the analog prototype of the whole loop; the audio path solves the same loop
    // without delay, so the two agree exactly wherever the sections and feedback are.
    // Drives and resonances low enough for the loop to stay below self-oscillation.
    const struct { int mode; float cutoff, knob2, knob3, slope; } cases[] = {
        { 1, 1000.0f, 0.707f, 0.0f, 12.0f }, { 1, 1000.0f, 0.707f, 0.0f, 24.0f }, { 1, 500.0f, 1.0f, 0.0f, 42.0f },
        { 1, 2000.0f, 0.707f, 2.0f, 96.0f }, { 2, 1000.0f, 0.707f, 0.0f, 36.0f }, { 3, 1000.0f, 1.0f, 0.0f, 24.0f },
        { 4, 1500.0f, 0.707f, 1.0f, 30.0f }, { 5, 300.0f, 9.0f, 20.0f, 24.0f }, { 6, 3000.0f, -9.0f, 0.0f, 48.0f },
        { 7, 1000.0f, 12.0f, 50.0f, 12.0f }, { 11, 1000.0f, 6.0f, 0.0f, 36.0f }, { 3, 1000.0f, 8.0f, 0.0f, 12.0f }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + " slope " + juce::String (c.slope) + " knob3 " + juce::String (c.knob3));
        // The temporary filter lives until the end of this full expression, so the reference stays
        // valid throughout the call.
        expectDisplayMatchesMeasurement (*makeUnified (c.mode, c.cutoff, c.knob2, c.knob3, c.slope), 0.05);
    }
}

TEST (UnifiedSVF, ShelfBoostIsInDecibels)
{
    // In these modes knob2 is a gain in decibels, so 0 must give unity gain below, at and above
    // the cutoff.
    for (const auto mode : { 5, 6, 7 })
    {
        const auto flat = makeUnified (mode, 1000.0f, 0.0f, 0.0f, 24.0f);

        for (const auto f : { 30.0f, 1000.0f, 15000.0f })
            EXPECT_NEAR (toDb (flat->getMagnitudeForFrequency (f, 44100.0f)), 0.0, 1e-6) << mode << " " << f;
    }

    // The shelves reach the boost (or cut) far from the cutoff.
    const struct { int mode; float boost, probe; } cases[] = { { 5, 12.0f, 30.0f }, { 5, -12.0f, 30.0f }, { 6, 9.0f, 15000.0f }, { 6, -24.0f, 21000.0f } };

    // The boost is the total over both sections of the 24 dB slope, not a gain per section.
    for (const auto& c : cases)
        EXPECT_NEAR (toDb (makeUnified (c.mode, 1000.0f, c.boost, 0.0f, 24.0f)->getMagnitudeForFrequency (c.probe, 44100.0f)), c.boost, 0.3) << c.mode;
}

TEST (UnifiedSVF, StatesAreSoftLimitedSoTheOutputStaysBounded)
{
    // Up to the knee a state passes unchanged; beyond it the curve carries on without a step and
    // stays within twice the knee. Infinity becomes 0, so it can't linger in a state.
    EXPECT_EQ (UnifiedSVF::limitState (3.0), 3.0);
    EXPECT_EQ (UnifiedSVF::limitState (-UnifiedSVF::stateKnee), -UnifiedSVF::stateKnee);
    EXPECT_NEAR (UnifiedSVF::limitState (UnifiedSVF::stateKnee + 1e-6), UnifiedSVF::stateKnee + 1e-6, 1e-9);
    EXPECT_LE (UnifiedSVF::limitState (1e30), 2.0 * UnifiedSVF::stateKnee);
    EXPECT_EQ (UnifiedSVF::limitState (std::numeric_limits<double>::infinity()), 0.0);

    // Strictly rising output means that a larger state never folds back to a smaller one.
    for (double s = 0.0; s < 1000.0; s += 0.5)
        ASSERT_LT (UnifiedSVF::limitState (s), UnifiedSVF::limitState (s + 0.5));

    // Huge input at the highest resonance and feedback, in the modes without a direct path.
    for (const auto mode : { 1, 2, 3, 4 })
    {
        const auto svf = makeUnified (mode, 200.0f, 10.0f, 100.0f, 96.0f);

        for (const auto y : noiseThrough (*svf, 1.0e6f, 8192))
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 1000.0f) << mode << ": " << y;
    }
}

TEST (UnifiedSVF, NonFiniteInputGivesSilenceThenRecovers)
{
    for (const auto slope : { 12.0f, 48.0f })
    {
        const auto svf = makeUnified (1, 1000.0f, 2.0f, 30.0f, slope);
        // Fills the states with signal first, so the NaN meets a running filter.
        noiseThrough (*svf);
        EXPECT_EQ (svf->processSample (std::numeric_limits<float>::quiet_NaN()), 0.0f);

        // A NaN kept in a state would spoil every later sample, so finite output here shows it was
        // not retained. The two slopes cover one section and four sections with feedback.
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE (std::isfinite (svf->processSample (0.5f))) << slope;
    }
}
