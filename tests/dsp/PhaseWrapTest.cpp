/*
 * Holds the phase wraps wrapTwoPi and wrapInto to the exact bits of an fmod reference, over edge
 * cases and a fixed random set, with not-a-number checked apart.
 */
#include <gtest/gtest.h>

#include "dsp/PhaseWrap.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
    double wrapWithFmod (double phase)
    {
        const auto wrapped = std::fmod (phase, juce::MathConstants<double>::twoPi);
        // fmod keeps the sign of the phase, so a negative rest moves up one turn: -100 leaves
        // -5.752 and gives 0.531. A rest of -0.0 is not below zero and stays -0.0, as for -2 pi.
        return wrapped < 0.0 ? wrapped + juce::MathConstants<double>::twoPi : wrapped;
    }
}

// The subtraction path must give fmod's result bit for bit, at every turn boundary and between.
TEST (PhaseWrap, MatchesFmodBitForBit)
{
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;
    std::vector<double> phases { 0.0, -0.0, 1.0e-300, -1.0e-12, -twoPi, 100.0, -100.0, 1.0e9 };

    for (int turns = 0; turns <= 5; ++turns)
    {
        const auto edge = turns * twoPi;
        // The values just below and above a turn are where a subtraction could stop one turn early
        // or late.
        phases.insert (phases.end(), { edge, std::nextafter (edge, 0.0), std::nextafter (edge, 1.0e9) });
    }

    std::mt19937_64 rng (7);
    std::uniform_real_distribution<double> anywhere (-2.0 * twoPi, 5.0 * twoPi);

    for (int i = 0; i < 100000; ++i)
        phases.push_back (anywhere (rng));

    for (const auto phase : phases)
    {
        const auto expected = wrapWithFmod (phase);

        for (const auto actual : { wrapTwoPi (phase), wrapInto (phase, twoPi) })
            ASSERT_EQ (std::memcmp (&expected, &actual, sizeof (double)), 0) << "phase " << phase;
    }

    EXPECT_TRUE (std::isnan (wrapTwoPi (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (wrapInto (std::numeric_limits<double>::quiet_NaN(), 2048.0)));
}
