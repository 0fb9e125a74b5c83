// Proportions raised to a power four at a time match std::pow closely enough that a skewed
// parameter's plain value moves by less than a millionth of its span.

#include "core/dsp/UnitPower.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

class UnitPowerExponents : public ::testing::TestWithParam<float> {};

TEST_P (UnitPowerExponents, MatchesStdPowOverTheWholeUnitRange)
{
    const auto exponent = GetParam();

    // Every power of two down to the smallest subnormal, times mantissas across [1, 2); an odd
    // count, so the scalar tail runs too.
    std::vector<float> in;

    for (int e = 0; e >= -149; --e)
        for (const auto m : { 1.0f, 1.1f, 1.41421f, 1.41422f, 1.5f, 1.9999f })
            if (const auto x = std::ldexp (m, e); x <= 1.0f)
                in.push_back (x);

    if (in.size() % 4 == 0)
        in.push_back (0.75f);

    auto out = in;
    UnitPower::apply (out.data(), exponent, (int) out.size());

    for (size_t i = 0; i < in.size(); ++i)
    {
        const auto expected = std::pow ((double) in[i], (double) exponent);

        if (expected < 1.0e-37)
            EXPECT_LT (out[i], 1.0e-30f) << in[i];
        else
            EXPECT_NEAR (out[i] / expected, 1.0, 1.0e-5) << in[i];
    }
}

INSTANTIATE_TEST_SUITE_P (Exponents, UnitPowerExponents, ::testing::Values (0.1f, 0.25f, 0.5f, 1.0f, 2.0f, 1.0f / 0.3f, 5.0f, 16.0f));

TEST (UnitPower, ZeroAndBelowGiveZeroAndOneGivesOne)
{
    std::vector<float> v { 0.0f, -0.0f, -0.5f, 1.0f, 0.0f, 1.0f, -1.0f };
    UnitPower::apply (v.data(), 3.0f, (int) v.size());

    EXPECT_EQ (v, (std::vector<float> { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f }));
}

TEST (UnitPower, PowersOfTwoMatchStdExp2DownToTheSmallestNormal)
{
    // Whole, half-way and in-between arguments from 0 down past -126; an odd count, so the scalar
    // tail runs too.
    std::vector<float> in;

    for (float y = 0.0f; y >= -130.0f; y -= 0.37f)
        in.push_back (y);

    for (const auto y : { 0.0f, -0.5f, -1.0f, -7.5f, -8.0f, -125.9f, -126.0f, -200.0f })
        in.push_back (y);

    if (in.size() % 4 == 0)
        in.push_back (-3.3f);

    auto out = in;
    UnitPower::powerOfTwo (out.data(), (int) out.size());

    for (size_t i = 0; i < in.size(); ++i)
    {
        const auto expected = std::exp2 ((double) in[i]);

        if (in[i] < -126.0f)
            EXPECT_LT (out[i], 1.0e-37f) << in[i];
        else
            EXPECT_NEAR (out[i] / expected, 1.0, 1.0e-6) << in[i];
    }
}

TEST (UnitPower, EightAndFourLanesGiveTheSameValues)
{
    // Twelve copies of one value: the first eight go through the widest lanes the processor has,
    // the last four through lanes of four. Both must give the same bits, for powers and for
    // powers of two, normal and subnormal proportions alike.
    for (int k = 0; k < 3000; ++k)
    {
        const auto x = std::ldexp (0.5f + (float) (k % 97) / 194.0f, -(k % 149));
        const auto exponent = 0.1f + (float) (k % 13) * 1.3f;
        const auto y = -0.047f * (float) k;

        std::vector<float> powers (12, x), twos (12, y);
        UnitPower::apply (powers.data(), exponent, 12);
        UnitPower::powerOfTwo (twos.data(), 12);

        for (size_t i = 8; i < 12; ++i)
        {
            ASSERT_EQ (std::bit_cast<std::uint32_t> (powers[0]), std::bit_cast<std::uint32_t> (powers[i])) << x << "^" << exponent;
            ASSERT_EQ (std::bit_cast<std::uint32_t> (twos[0]), std::bit_cast<std::uint32_t> (twos[i])) << "2^" << y;
        }
    }
}
