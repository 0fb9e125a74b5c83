/*
 * Checks a biquad cascade three ways at once: the response measured from its impulse, the
 * magnitude it reports for display and a closed-form reference worked out here have to agree. One
 * case table feeds both the builder and the reference: a single section's prototype is taken in
 * decibels, multiplied by the section count, and the makeup gain is added on top. The remaining
 * tests cover what the table does not reach, such as a Q of zero, the 24 dB ceiling shared by
 * resonance and makeup, and section counts that are fractional or too large.
 */
#include <gtest/gtest.h>

#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/FilterMeasurement.h"

using namespace FilterMeasurement;

namespace
{
    // The mode goes in ahead of the knobs because it decides what knob2 and knob3 mean: Q and
    // makeup in dB up to mode 4, boost in dB and Q from mode 5 on.
    std::unique_ptr<BiquadFilter> makeBiquad (int mode, float frequency, float knob2, float knob3, float slope)
    {
        auto biquad = std::make_unique<BiquadFilter>();
        prepare (*biquad);
        biquad->setFilterMode (mode);
        biquad->setParameters (frequency, knob2, knob3, slope);
        return biquad;
    }

    /** The analog second-order prototypes (RBJ's), bilinear-mapped at the design frequency, per
        section; shelves and peak take the boost split evenly and the shelf amplitude sqrt(gain).
    */
    double analyticSection (int mode, double f, double fc, double q, double gainFactor)
    {
        const auto w = warpedRatio (f, fc);
        const std::complex<double> s (0.0, w);
        const auto a = std::sqrt (gainFactor);
        std::complex<double> h;

        // With gain factor G and a = sqrt (G), the low shelf is a * a = G at s = 0 and a / a = 1
        // far above; the high shelf is the reverse. The peak gives a * a = G at w = 1, where s * s
        // + 1 vanishes.
        switch (mode)
        {
            case 2:  h = s * s / (s * s + s / q + 1.0); break;
            case 3:  h = (s / q) / (s * s + s / q + 1.0); break;
            case 4:  h = (s * s + 1.0) / (s * s + s / q + 1.0); break;
            case 5:  h = a * (s * s + std::sqrt (a) / q * s + a) / (a * s * s + std::sqrt (a) / q * s + 1.0); break;
            case 6:  h = a * (a * s * s + std::sqrt (a) / q * s + 1.0) / (s * s + std::sqrt (a) / q * s + a); break;
            case 7:  h = (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0); break;
            default: h = 1.0 / (s * s + s / q + 1.0); break;
        }

        return std::abs (h);
    }

    struct BiquadCase
    {
        int mode;
        float knob2, knob3;   // Q and gain (dB); boost (dB) and Q in the shelf modes
        float slope;          // the section count
    };

    // Every mode runs with one, two and eight sections. The slopes are whole numbers, so they can
    // serve as exact multipliers in the reference. The 24 dB limit does not come into play here: Q
    // 2 over two sections comes nearest, at about 12 dB.
    const BiquadCase biquadCases[] = {
        { 1, 0.707f, 0.0f, 1.0f }, { 1, 2.0f, 0.0f, 2.0f }, { 1, 0.707f, 6.0f, 8.0f },
        { 2, 0.707f, 0.0f, 1.0f }, { 2, 0.5f, -6.0f, 2.0f }, { 2, 0.707f, 0.0f, 8.0f },
        { 3, 0.707f, 0.0f, 1.0f }, { 3, 3.0f, 3.0f, 2.0f }, { 3, 1.0f, 0.0f, 8.0f },
        { 4, 0.707f, 0.0f, 1.0f }, { 4, 2.0f, 0.0f, 2.0f }, { 4, 5.0f, 0.0f, 8.0f },
        { 5, 12.0f, 0.707f, 1.0f }, { 5, -9.0f, 1.0f, 2.0f }, { 5, 6.0f, 0.707f, 8.0f },
        { 6, 12.0f, 0.707f, 1.0f }, { 6, -9.0f, 1.0f, 2.0f }, { 6, 6.0f, 0.707f, 8.0f },
        { 7, 12.0f, 2.0f, 1.0f }, { 7, -9.0f, 1.0f, 2.0f }, { 7, 6.0f, 4.0f, 8.0f },
    };

    double makeupGainDb (const BiquadCase& c)
    {
        // The shelf and peak modes use knob3 as Q, so it must not be counted as gain.
        if (c.mode >= 5)
            return 0.0;

        auto makeup = (double) c.knob3;
        // Resonance counts from above Q 0.707 and grows with the section count: Q 2 over two
        // sections is 6.02 * 2 = 12.04 dB. The limit applies to low-pass and high-pass alone, so
        // the notch with Q 5 over eight sections keeps its makeup as set.
        const auto resonanceDb = c.knob2 > 0.707f ? 20.0 * std::log10 ((double) c.knob2) * c.slope : 0.0;

        if (c.mode <= 2 && resonanceDb + makeup > 24.0)
            makeup = 24.0 - resonanceDb;

        return makeup;
    }
}

//==============================================================================
TEST (BiquadFilter, MeasuredResponseMatchesDisplayAndAnalyticForEveryMode)
{
    constexpr double fc = 1000.0;

    for (const auto& c : biquadCases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + " sections " + juce::String (c.slope));

        auto biquad = makeBiquad (c.mode, (float) fc, c.knob2, c.knob3, c.slope);
        EXPECT_EQ (biquad->getNumActiveSections(), (int) c.slope);

        const auto response = impulseResponse (*biquad);
        const auto shelf = c.mode >= 5;
        const auto q = (double) (shelf ? c.knob3 : c.knob2);
        // The boost is shared among the sections: 6 dB over eight is 0.75 dB each, a factor of
        // about 1.09.
        const auto gainFactor = shelf ? std::pow (10.0, c.knob2 / 20.0 / c.slope) : 1.0;

        for (const auto f : logFrequencies())
        {
            const auto analytic = toDb (analyticSection (c.mode, f, fc, q, gainFactor)) * c.slope + makeupGainDb (c);

            // Points deeper than -60 dB, as in steep stopbands or at the centre of the notch, are
            // not held to the 0.2 dB tolerance.
            if (analytic < -60.0)
                continue;

            const auto measured = toDb (magnitudeAt (response, f));
            EXPECT_NEAR (measured, analytic, 0.2) << f << " Hz";
            EXPECT_NEAR (measured, toDb (biquad->getMagnitudeForFrequency ((float) f, (float) sampleRate)), 0.2) << f << " Hz";
        }
    }
}

TEST (BiquadFilter, KnobDefaultsOfTheShelfSetGiveAFlatFiniteResponse)
{
    // Boost 0 dB with Q 0.707: unity everywhere, in every shelf mode and at every slope.
    for (const auto mode : { 5, 6, 7 })
    {
        auto biquad = makeBiquad (mode, 1000.0f, 0.0f, 0.707f, 12.0f);
        const auto response = impulseResponse (*biquad, 4096);

        for (const auto f : { 50.0, 1000.0, 10000.0 })
            EXPECT_NEAR (toDb (magnitudeAt (response, f)), 0.0, 0.01) << "mode " << mode << " " << f << " Hz";
    }

    // A Q knob at or below zero is floored: the output stays finite.
    auto zeroQ = makeBiquad (1, 1000.0f, 0.0f, 0.0f, 2.0f);
    for (const auto h : impulseResponse (*zeroQ, 4096))
        ASSERT_TRUE (std::isfinite (h));
}

TEST (BiquadFilter, ResonanceAndMakeupShareTheTwentyFourDecibelLimit)
{
    // Q 4 over 8 sections is 96.3 dB of resonance: the makeup becomes 24 - 96.3 dB, so the
    // passband sits about 72 dB down. Mode 0 applies no makeup.
    auto limited = makeBiquad (1, 1000.0f, 4.0f, 24.0f, 8.0f);
    auto noMakeup = makeBiquad (0, 1000.0f, 4.0f, 24.0f, 8.0f);

    // 20 Hz stands in for DC. At a fiftieth of the cutoff the eight Q 4 sections together lift the
    // level by about 0.03 dB, which fits within the 0.1 dB tolerance.
    const auto limitedDc = toDb (magnitudeAt (impulseResponse (*limited, 65536), 20.0));
    const auto plainDc = toDb (magnitudeAt (impulseResponse (*noMakeup, 65536), 20.0));

    EXPECT_NEAR (limitedDc, 24.0 - 8.0 * 20.0 * std::log10 (4.0), 0.1);
    EXPECT_NEAR (plainDc, 0.0, 0.1);
}

TEST (BiquadFilter, SlopeKnobCountsSections)
{
    // The count stops at 8, and a partial section still occupies a whole one, so 0.2 gives one
    // section and not none.
    EXPECT_EQ (makeBiquad (1, 1000.0f, 0.707f, 0.0f, 12.0f)->getNumActiveSections(), 8);
    EXPECT_EQ (makeBiquad (1, 1000.0f, 0.707f, 0.0f, 2.5f)->getNumActiveSections(), 3);
    EXPECT_EQ (makeBiquad (1, 1000.0f, 0.707f, 0.0f, 0.2f)->getNumActiveSections(), 1);

    // At a fractional count the display interpolates between the neighbouring powers.
    auto fractional = makeBiquad (1, 1000.0f, 0.707f, 0.0f, 2.5f);
    auto two = makeBiquad (1, 1000.0f, 0.707f, 0.0f, 2.0f);
    auto three = makeBiquad (1, 1000.0f, 0.707f, 0.0f, 3.0f);
    const auto at = [] (BiquadFilter& b) { return b.getMagnitudeForFrequency (3000.0f, 44100.0f); };
    // The mean is taken of linear magnitudes, not decibels: about 0.0116 and 0.0012 give 0.0064,
    // where a mean in decibels would give about 0.0038.
    EXPECT_NEAR (at (*fractional), 0.5f * (at (*two) + at (*three)), 1e-6f);
}
