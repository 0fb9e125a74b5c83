/*
 * Checks a low-pass filter with a driven clipper by running it on noise, probing it with a very
 * small signal and reading back the gains it derives from its knobs. Each case configures its own
 * filter, because a run leaves state behind that would colour the next comparison.
 */
#include <gtest/gtest.h>

#include "dsp/filters/AnalogFilterTesting.h"
#include "dsp/filters/Korg35Filter.h"

using namespace FilterMeasurement;
using namespace AnalogFilterTesting;

TEST (Korg35Filter, LowPassesInEveryMode)
{
    const auto input = noise (4096, 8);
    Korg35Filter lowPass;
    configure (lowPass, 1, 800.0f, 0.6f, 30.0f, 12.0f);
    const auto reference = run (lowPass, input);

    for (const auto mode : { 2, 3, 4, 6, 7 })
    {
        Korg35Filter filter;
        configure (filter, mode, 800.0f, 0.6f, 30.0f, 12.0f);
        EXPECT_EQ (run (filter, input), reference) << mode;
    }
}

TEST (Korg35Filter, DriveKnobSpansTheWholeGainRange)
{
    // The gain runs linearly from 0.5 to 20 over the knob: 50 gives 0.5 + 0.5 * 19.5 = 10.25, and
    // 400 is held at the gain of 100.
    const std::pair<float, float> cases[] { { 0.0f, 0.5f }, { 50.0f, 10.25f }, { 100.0f, 20.0f }, { 400.0f, 20.0f } };

    for (const auto& [drive, gain] : cases)
    {
        Korg35Filter filter;
        configure (filter, 1, 1000.0f, 0.707f, drive, 12.0f);
        EXPECT_FLOAT_EQ (filter.getDriveGain(), gain) << drive;
    }

    // Beyond its peak the clipper stays flat instead of folding back towards silence.
    EXPECT_EQ (Korg35Filter::clip (100.0f), Korg35Filter::clip (1.4899f));
    EXPECT_NEAR (Korg35Filter::clip (100.0f), 0.8387f, 1.0e-4f);
}

TEST (Korg35Filter, SmallSignalResponseMatchesTheDisplay)
{
    for (const auto resonance : { 0.0f, 0.5f, 0.99f })
    {
        for (const auto drive : { 0.0f, 60.0f })
        {
            Korg35Filter filter;
            configure (filter, 1, 1000.0f, resonance, drive, 12.0f);
            // Feedback is twice the resonance with a ceiling of 1.98, which the last case, 0.99,
            // just reaches.
            EXPECT_NEAR (filter.getFeedback(), juce::jmin (2.0 * resonance, 1.98), 1.0e-6);
            // The display is a linear response, so the probe has to stay small enough for the
            // clipper not to bend it, even at the higher drive.
            const auto response = smallSignalResponse (filter, 1.0e-5f);

            for (const auto f : { 50.0, 500.0, 1000.0, 3000.0, 10000.0 })
                EXPECT_NEAR (toDb (magnitudeAt (response, f)), toDb (filter.getMagnitudeForFrequency ((float) f, 44100.0f)), 0.1)
                    << "resonance " << resonance << " drive " << drive << " " << f << " Hz";
        }
    }
}

TEST (Korg35Filter, ANaNGivesSilenceForThatSampleOnly)
{
    Korg35Filter filter;
    configure (filter, 1, 1000.0f, 0.9f, 20.0f, 12.0f);
    // Noise fills the filter's state first, so the NaN arrives while there is something it could
    // spoil.
    run (filter, noise (1000, 2));

    EXPECT_EQ (filter.processSample (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    const auto next = filter.processSample (0.3f);
    EXPECT_TRUE (std::isfinite (next));
    EXPECT_NE (next, 0.0f);
}
