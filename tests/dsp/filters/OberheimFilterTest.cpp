/*
 * Tests OberheimFilter's stage quality, slope blending, small-signal response and handling of
 * unknown modes. Each test configures a filter with mode, cutoff, resonance, drive and slope, then
 * reads its getters or compares a measured response or a noise run with what the display or a
 * second filter gives.
 */
#include <gtest/gtest.h>

#include "dsp/filters/AnalogFilterTesting.h"
#include "dsp/filters/FilterTables.h"
#include "dsp/filters/OberheimFilter.h"

using namespace FilterMeasurement;
using namespace AnalogFilterTesting;

TEST (OberheimFilter, OneStageAtNoResonanceTakesItsDampingFromTheQRootTable)
{
    OberheimFilter filter;
    configure (filter, 1, 1000.0f, 0.0f, 0.0f, 12.0f);

    // Total quality 1: column 17 of row 0, 0.1 + 19.9 x 17 / 255.
    EXPECT_EQ (filter.getStageQ(), FilterTables::get().qRoot (0, 17));
    // The section's Butterworth quality scales the table value: 0.70711 x 1.42667 = 1.00881, and
    // the damping is its inverse, 0.99127. At the cutoff the low-pass gain is again one over the
    // damping.
    EXPECT_NEAR (filter.getStageQ(), 1.42667f, 1.0e-5f);
    EXPECT_NEAR (filter.getStageDamping (0), 0.99127f, 1.0e-4f);
    EXPECT_NEAR (filter.getMagnitudeForFrequency (1000.0f, 44100.0f), 1.0f / 0.99127f, 1.0e-4f);
}

TEST (OberheimFilter, FractionalSlopeBlendsTheLastStage)
{
    OberheimFilter filter;
    configure (filter, 1, 1000.0f, 0.0f, 0.0f, 30.0f);

    const float amounts[] { 1.0f, 1.0f, 0.5f, 0.0f, 0.0f };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (filter.getStageAmount (i), amounts[i]) << i;

    // Stage count 2.5 reads row 1.
    EXPECT_EQ (filter.getStageQ(), FilterTables::get().qRoot (1, 17));
}

TEST (OberheimFilter, SmallSignalResponseIsTheDisplayTimesTheInputScaleOfEachStage)
{
    // Every stage feeds 0.75 of its soft-clipped input into the loop; the display leaves the
    // level out. Below the tanh's knee the stages are linear.
    struct Case { int mode; float slope; float resonance; };
    const Case cases[] { { 1, 12.0f, 0.0f }, { 1, 24.0f, 5.0f }, { 2, 24.0f, 2.0f }, { 3, 12.0f, 8.0f }, { 4, 12.0f, 0.0f }, { 7, 24.0f, 3.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + " slope " + juce::String (c.slope));
        OberheimFilter filter;
        configure (filter, c.mode, 1000.0f, c.resonance, 0.0f, c.slope);
        const auto response = smallSignalResponse (filter);
        // A slope of 24 gives two stages, so the measured response lies 2 x 2.5 = 5 dB below the
        // display.
        const auto stages = (int) std::ceil (c.slope / 12.0f);

        for (const auto f : { 100.0, 500.0, 1000.0, 2000.0, 8000.0 })
        {
            const auto display = toDb (filter.getMagnitudeForFrequency ((float) f, 44100.0f)) + stages * toDb (0.75);

            // The floor applies after the input scale has been added, so it refers to the level
            // that is really measured.
            if (display > -60.0)
                EXPECT_NEAR (toDb (magnitudeAt (response, f)), display, 0.1) << f << " Hz";
        }
    }
}

TEST (OberheimFilter, ModesOutsideItsTableRunAsLowPass)
{
    // 0 and 8 lie just outside the modes 1 to 7, and 99 lies far outside. Resonance and drive are
    // both turned up, so the fallback has to match in the nonlinear path too.
    for (const auto mode : { 0, 8, 99 })
    {
        OberheimFilter plain, other;
        configure (plain, 1, 1000.0f, 3.0f, 20.0f, 24.0f);
        configure (other, mode, 1000.0f, 3.0f, 20.0f, 24.0f);
        const auto input = noise (2048, 4);
        EXPECT_EQ (run (plain, input), run (other, input)) << mode;
    }
}
