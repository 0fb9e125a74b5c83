// A stage clock worked out in lanes shows, bit for bit, the times of the same clock summed one
// sample after the other, wherever its sums round.

#include "core/dsp/SteppedClock.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    /** The clock as the envelope stepped it before: one rounded sum after another. */
    std::vector<float> summedOneByOne (float time, float step, int n)
    {
        std::vector<float> times ((size_t) n);

        for (auto& t : times)
            t = (time += step);

        return times;
    }

    /** Whether the lanes' times equal the sums bit for bit; the first that does not, if any. */
    ::testing::AssertionResult runsAsSummed (float time, float step, int n)
    {
        const auto expected = summedOneByOne (time, step, n);
        std::vector<float> times ((size_t) n + 1, -1.0f);
        const auto last = SteppedClock::run (time, step, times.data(), n);

        for (int i = 0; i < n; ++i)
            if (std::bit_cast<std::uint32_t> (times[(size_t) i]) != std::bit_cast<std::uint32_t> (expected[(size_t) i]))
                return ::testing::AssertionFailure() << "from " << std::hexfloat << time << " by " << step << ", step " << std::dec << i
                                                     << " shows " << std::hexfloat << times[(size_t) i] << ", summed " << expected[(size_t) i];

        if (times[(size_t) n] != -1.0f)
            return ::testing::AssertionFailure() << "wrote past its " << n << " steps";

        if (std::bit_cast<std::uint32_t> (last) != std::bit_cast<std::uint32_t> (n > 0 ? expected.back() : time))
            return ::testing::AssertionFailure() << "returned " << std::hexfloat << last;

        return ::testing::AssertionSuccess();
    }

    struct ClockCase
    {
        const char* name;
        float time, step;
        int n;
    };

    constexpr float msAt96k = 1000.0f / 96000.0f, msAt44k = 1000.0f / 44100.0f;
    const float gridOfTwo = std::ldexp (1.0f, -22);     // the spacing of floats in [2, 4)

    const ClockCase clockCases[] = {
        { "a stage starting from 0", 0.0f, msAt96k, 128 },
        { "from 0 at 44.1 kHz, an odd count", 0.0f, msAt44k, 67 },
        { "well inside one binade", 300.25f, msAt96k, 128 },
        { "across a power of two", 2.0f - 5.0f * msAt96k, msAt96k, 128 },
        { "ending on a power of two", 4.0f - 8.0f * 0.5f, 0.5f, 8 },
        { "across several powers of two", 0.01f, 0.37f, 200 },
        { "a step half-way between two grid points (ties round to even)", 2.0f, 2.5f * gridOfTwo, 64 },
        { "a step of one and a half grid points", 3.0f, 1.5f * gridOfTwo, 64 },
        { "a step of exactly one grid point", 2.0f + gridOfTwo, gridOfTwo, 64 },
        { "a step below half a grid point (the clock stands still)", 2.0f, 0.4f * gridOfTwo, 64 },
        { "a step of exactly half a grid point", 3.0f, 0.5f * gridOfTwo, 64 },
        { "a step larger than the time", 0.001f, 7.0f, 40 },
        { "a long release, late", 4999.9f, msAt96k, 128 },
        { "subnormal time", 1.0e-40f, 1.0e-39f, 32 },
        { "one step", 1.5f, msAt96k, 1 },
        { "no steps", 1.5f, msAt96k, 0 },
    };
}

TEST (SteppedClock, RunsAsItsSumsMadeOneAfterTheOther)
{
    for (const auto& c : clockCases)
        EXPECT_TRUE (runsAsSummed (c.time, c.step, c.n)) << c.name;
}

TEST (SteppedClock, RunsAsItsSumsFromTimesJustBelowPowersOfTwo)
{
    // Times a few grid points below a power of two, by steps of whole, half and odd grid points
    // and the envelope's own sample lengths: the runs that end binades.
    std::mt19937 random (5);

    for (int e = -12; e <= 14; ++e)
    {
        const auto top = std::ldexp (1.0f, e);
        const auto grid = std::ldexp (1.0f, e - 24);

        for (int c = 0; c < 200; ++c)
        {
            const auto time = std::bit_cast<float> (std::bit_cast<std::uint32_t> (top) - (std::uint32_t) (random() % 300));
            const float steps[] = { grid * (float) (1 + random() % 40), grid * ((float) (random() % 40) + 0.5f), msAt96k, msAt44k,
                                    top * 0.013f };
            const auto step = steps[random() % std::size (steps)];
            ASSERT_TRUE (runsAsSummed (time, step, 1 + (int) (random() % 300))) << "near 2^" << e;
        }
    }
}

TEST (SteppedClock, RunsAsItsSumsFromAnyTimeAndStep)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int c = 0; c < 20000; ++c)
    {
        const auto time = c % 4 == 0 ? 0.0f : std::ldexp (unit (random), (int) (random() % 40) - 20);
        const auto step = std::ldexp (0.5f + unit (random), (int) (random() % 30) - 20);
        ASSERT_TRUE (runsAsSummed (time, step, 1 + (int) (random() % 260)));
    }
}
