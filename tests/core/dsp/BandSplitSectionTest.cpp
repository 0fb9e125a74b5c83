/*
 * Checks the limits put on the filter coefficients, then the level responses of band-split
 * sections used as a crossover. The response tests hand a per-sample function to one helper, which
 * runs it over a probe tone through two new sections and returns the level in dB. The expected
 * values come from filter theory, not from recorded output.
 */
#include "core/dsp/BandSplitSection.h"

#include "effects/processors/EQTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;

    // The sample rate has to be set before update, because g is worked out from the ratio of
    // cutoff to sample rate.
    BandSplitSection sectionAt (float hertz, double sampleRate = rate)
    {
        BandSplitSection s;
        s.coefficients.sampleRate = sampleRate;
        s.coefficients.update (hertz, SvfCoefficients::butterworthQ, 0.0f);
        return s;
    }

    /** Level in dB at `probe` Hz of one output of two sections at `fc` in series. */
    double seriesGainDb (float fc, double probe, const std::function<float (BandSplitSection&, BandSplitSection&, float)>& step)
    {
        // New sections for each call, so no filter state carries over from one probe frequency to
        // the next.
        auto a = sectionAt (fc), b = sectionAt (fc);
        return EQTest::gainDbAt (probe, rate, 256, 0, [&] (juce::AudioBuffer<float>& block)
        {
            auto* x = block.getWritePointer (0);

            for (int i = 0; i < block.getNumSamples(); ++i)
                x[i] = step (a, b, x[i]);
        });
    }
}

// The cutoff is held between 20 Hz and 0.45 of the sample rate: 0.45 * 32000 = 14400 and 0.45 *
// 44100 = 19845. R fits 1 / (2 Q): a Q of 0.01 would give 50, and the expected 10 corresponds to a
// Q held at 0.05.
TEST (SvfCoefficients, ClampsTheCutoffAndQ)
{
    struct Case { double sampleRate; float freq, q, expectedFc, expectedR; };

    const Case cases[] = {
        { 48000.0, 1000.0f,  0.70710677f, 1000.0f,  0.70710677f },
        { 48000.0, 5.0f,     0.70710677f, 20.0f,    0.70710677f },
        { 32000.0, 16000.0f, 0.70710677f, 14400.0f, 0.70710677f },
        { 44100.0, 30000.0f, 0.01f,       19845.0f, 10.0f },
    };

    for (const auto& c : cases)
    {
        SvfCoefficients k;
        k.sampleRate = c.sampleRate;
        EXPECT_FLOAT_EQ (k.update (c.freq, c.q, -6.0f), std::pow (10.0f, -6.0f / 20.0f));
        EXPECT_NEAR (k.g, std::tan (juce::MathConstants<double>::pi * c.expectedFc / c.sampleRate), 1.0e-5) << c.freq;
        EXPECT_NEAR (k.R, c.expectedR, 1.0e-5) << c.q;
    }
}

TEST (BandSplitSection, TwoSectionsInSeriesAreLinkwitzRileyHalfPowerAtTheCutoff)
{
    const auto lowPass = [] (BandSplitSection& a, BandSplitSection& b, float x) { return b.process (0, a.process (0, x).lp).lp; };
    const auto highPass = [] (BandSplitSection& a, BandSplitSection& b, float x) { return b.process (0, a.process (0, x).hp).hp; };

    // One Butterworth section is 3.01 dB down at its cutoff, so two in series are 6.02 dB down,
    // which is half the amplitude.
    EXPECT_NEAR (seriesGainDb (1000.0f, 1000.0, lowPass), -6.02, 0.05);
    EXPECT_NEAR (seriesGainDb (1000.0f, 1000.0, highPass), -6.02, 0.05);

    // Fourth order: 24 dB per octave well past the cutoff.
    EXPECT_NEAR (seriesGainDb (1000.0f, 4000.0, lowPass), -48.2, 1.0);
    // Two octaves from the cutoff the analogue level is 1 / (1 + 4^4) = 1/257, or -48.2 dB. The
    // tan warping makes the low-pass at 4000 Hz about -48.95 dB, hence the wide tolerance.
    EXPECT_NEAR (seriesGainDb (1000.0f, 250.0, highPass), -48.2, 1.0);
}

TEST (BandSplitSection, LowPlusHighAndTheAllPassAreFlat)
{
    const auto sum = [] (BandSplitSection& a, BandSplitSection& b, float x)
    {
        // Both branches share the first section's split; the second runs per branch in the crossover.
        const auto first = a.process (0, x);
        // The first argument of process picks the filter state. The low branch uses 0 and the high
        // branch 1, so b can filter both in the same sample step without mixing their histories.
        return b.process (0, first.lp).lp + b.process (1, first.hp).hp;
    };
    const auto allPass = [] (BandSplitSection& a, BandSplitSection&, float x) { return a.allPass (0, x); };

    for (const auto probe : { 100.0, 700.0, 1000.0, 1500.0, 9000.0 })
    {
        EXPECT_NEAR (seriesGainDb (1000.0f, probe, sum), 0.0, 0.01) << probe;
        EXPECT_NEAR (seriesGainDb (1000.0f, probe, allPass), 0.0, 0.01) << probe;
    }
}
