/*
 * Tests MultiPeakFilter by its small-signal gain, its recovery from a NaN, its mode fallback and
 * the limit on its voice frequencies. One helper builds a prepared filter from a mode and three
 * knobs, and another measures the gain with a quiet sine, which the tests compare with the
 * displayed magnitude or between two settings. The slope is fixed at 12 in all of them.
 */
#include <gtest/gtest.h>

#include "dsp/filters/MultiPeakFilter.h"
#include "dsp/filters/FilterMeasurement.h"

using namespace FilterMeasurement;

namespace
{
    std::unique_ptr<MultiPeakFilter> makeMultiPeak (int mode, float cutoff, float knob2, float knob3)
    {
        auto filter = std::make_unique<MultiPeakFilter>();
        prepare (*filter);
        filter->setFilterMode (mode);
        filter->setParameters (cutoff, knob2, knob3, 12.0f);
        return filter;
    }

    /** Small-signal gain at a frequency: a quiet sine keeps the clipper linear. */
    double sineGainDb (MultiPeakFilter& filter, double frequency, float amplitude = 0.001f)
    {
        // Starting from rest keeps one frequency's tail out of the next measurement, since callers
        // reuse a filter for several tones.
        filter.reset();
        const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
        std::vector<float> out (16384);

        for (size_t n = 0; n < out.size(); ++n)
            out[n] = filter.processSample (amplitude * (float) std::sin (w * (double) n));

        // Only the second half of the run is measured, after the onset transient has died away. A
        // sine's RMS is its amplitude over the square root of two, so a filter that changes
        // nothing reads 0 dB.
        const auto settled = 8192;
        return toDb (rms (out.data() + settled, (int) out.size() - settled) / (amplitude / std::sqrt (2.0)));
    }
}

TEST (MultiPeakFilter, SmallSignalResponseMatchesTheDisplay)
{
    struct Case { int mode; float knob2, knob3; };
    const Case cases[] = { { 1, 0.707f, 0.0f }, { 2, 2.0f, 0.0f }, { 3, 4.0f, 0.0f }, { 1, 1.0f, 50.0f }, { 7, 12.0f, 50.0f }, { 7, -12.0f, 0.0f } };

    for (const auto& c : cases)
    {
        auto filter = makeMultiPeak (c.mode, 800.0f, c.knob2, c.knob3);

        for (const auto f : { 100.0, 400.0, 800.0, 1000.0, 1200.0, 1600.0, 3000.0, 8000.0 })
        {
            const auto display = toDb (filter->getMagnitudeForFrequency ((float) f, (float) sampleRate));

            // Points displayed below -50 dB are skipped, so the 0.3 dB tolerance applies only
            // where there is a real level to compare.
            if (display > -50.0)
                EXPECT_NEAR (sineGainDb (*filter, f), display, 0.3) << "mode " << c.mode << " " << f << " Hz";
        }
    }
}

TEST (MultiPeakFilter, DriveKnobSpansTwentyDecibelsIntoTheClipper)
{
    // 0 % is unity (not 40 dB down); 100 % is +20 dB in and again out for quiet signals.
    auto clean = makeMultiPeak (1, 1000.0f, 0.707f, 0.0f);
    auto driven = makeMultiPeak (1, 1000.0f, 0.707f, 100.0f);

    EXPECT_NEAR (sineGainDb (*clean, 100.0), 0.0, 0.2);
    // Twenty decibels in and twenty out make 40. The 0.001 sine is still only about 0.01 after the
    // first gain, so the clipper stays linear.
    EXPECT_NEAR (sineGainDb (*driven, 100.0) - sineGainDb (*clean, 100.0), 40.0, 0.2);
}

TEST (MultiPeakFilter, PeakModeBoostComesFromTheBoostKnob)
{
    auto flat = makeMultiPeak (7, 1000.0f, 0.0f, 0.0f);
    auto boosted = makeMultiPeak (7, 1000.0f, 12.0f, 0.0f);

    EXPECT_NEAR (sineGainDb (*flat, 1000.0), 0.0, 0.05);
    EXPECT_GT (sineGainDb (*boosted, 1000.0), 12.0);
}

TEST (MultiPeakFilter, NonFiniteInputGivesSilenceThenRecovers)
{
    auto filter = makeMultiPeak (1, 1000.0f, 0.707f, 0.0f);
    EXPECT_EQ (filter->processSample (std::numeric_limits<float>::quiet_NaN()), 0.0f);

    float last = 0.0f;

    for (int i = 0; i < 512; ++i)
        last = filter->processSample (0.5f);

    // The target is 0.5 x 0.25 x 4 x 0.97 = 0.485, so a last sample between 0.385 and 0.585
    // passes.
    EXPECT_NEAR (last, 0.5f * 0.25f * 4.0f * 0.97f, 0.1f);   // a steady input passes the low-pass voices again
}

TEST (MultiPeakFilter, NotchAndShelfModesProcessAsLowPass)
{
    juce::Random random (11);
    std::vector<float> noise (2048);

    for (auto& x : noise)
        x = random.nextFloat() - 0.5f;

    // Each run gets a new filter and its own copy of the noise, so the outputs can be compared
    // sample for sample with no tolerance.
    const auto run = [&] (int mode)
    {
        auto filter = makeMultiPeak (mode, 1200.0f, 2.0f, 30.0f);
        auto out = noise;

        for (auto& x : out)
            x = filter->processSample (x);

        return out;
    };

    EXPECT_EQ (run (4), run (1));
}

TEST (MultiPeakFilter, UpperVoiceStaysBelowNyquist)
{
    auto filter = makeMultiPeak (1, 15000.0f, 0.707f, 0.0f);
    // 21168 is 0.48 x 44100, the ceiling for a voice; the lowest voice stays at the cutoff itself.
    EXPECT_FLOAT_EQ (filter->getVoiceFrequency (3), 21168.0f);
    EXPECT_FLOAT_EQ (filter->getVoiceFrequency (0), 15000.0f);
}
