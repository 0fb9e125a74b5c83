// The inline generator draws what juce::Random draws from the same seed: the unison voices' start
// offsets and drift come from it, and a render must sound as it did, bit for bit. Seeds of every
// kind (zero, negative, wider than the 48 bits the generator keeps), draws of both kinds
// interleaved, and the seed it leaves behind.

#include "core/dsp/SeededRandom.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace SeededRandomTestFile
{
namespace
{
    class SeededRandomSeeds : public ::testing::TestWithParam<juce::int64> {};
}

TEST_P (SeededRandomSeeds, DrawsWhatJuceRandomDrawsFromTheSameSeed)
{
    juce::Random reference (GetParam());
    SeededRandom random (GetParam());

    for (int k = 0; k < 4000; ++k)
    {
        if (k % 3 == 1)
            ASSERT_EQ (random.nextInt(), reference.nextInt()) << "draw " << k;
        else
            ASSERT_EQ (std::bit_cast<std::uint64_t> (random.nextDouble()), std::bit_cast<std::uint64_t> (reference.nextDouble()))
                << "draw " << k;

        ASSERT_EQ (random.getSeed(), reference.getSeed()) << "draw " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Seeds, SeededRandomSeeds,
                          ::testing::Values ((juce::int64) 0, (juce::int64) 1, (juce::int64) -1, (juce::int64) 0x5deece66d,
                                             (juce::int64) 0x7fffffffffffffff, (juce::int64) (-0x7fffffffffffffff - 1),
                                             (juce::int64) 0x123456789abcdef0, (juce::int64) -0x0fedcba987654321));

TEST (SeededRandom, ASeedSetOnAUsedGeneratorStartsJuceRandomsSequenceOfIt)
{
    SeededRandom random (3);
    random.nextDouble();
    random.nextInt();

    juce::Random reference (99);
    random.setSeed (99);

    for (int k = 0; k < 16; ++k)
        EXPECT_EQ (random.nextInt(), reference.nextInt()) << "draw " << k;
}
}
