/*
 * Checks strongestFrequency against a synthetic tone of known pitch and against silence.
 */
#include "support/SpectrumPeak.h"

#include <gtest/gtest.h>

TEST (SpectrumPeak, FindsTheFundamentalOfADetunedBrightTone)
{
    // Three saw-like voices 10 cents apart, as a unison stack plays them, with a little noise.
    constexpr double rate = 48000.0;
    std::vector<float> tone (48000);
    // The fixed seed gives the same noise on each run.
    juce::Random random (7);

    for (size_t i = 0; i < tone.size(); ++i)
    {
        double x = 0.0;

        for (auto cents : { -10.0, 0.0, 10.0 })
            for (int h = 1; h <= 12; ++h)
                x += std::sin (juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, cents / 1200.0) * h * (double) i / rate) / h;

        tone[i] = (float) (0.1 * x) + 0.01f * (random.nextFloat() - 0.5f);
    }

    // Half a percent of 440 Hz is 2.2 Hz, while 10 cents shifts a voice by about 2.5 Hz, so
    // landing on an outer voice would fail.
    EXPECT_NEAR (strongestFrequency (tone.data(), (int) tone.size(), rate), 440.0, 440.0 * 0.005);

    const std::vector<float> silence (4096, 0.0f);
    EXPECT_EQ (strongestFrequency (silence.data(), (int) silence.size(), rate), 0.0);
}
