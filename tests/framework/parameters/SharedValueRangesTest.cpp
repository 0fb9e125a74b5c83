/*
 * Checks the shared ranges: the mel-shaped mapping between 20..20000 Hz and 0..1, its block
 * version, and the button range. The conversions of single values are checked against fixed points
 * and against each other, and then serve as the reference for the block conversion. That
 * comparison allows a small relative error, while the last test compares the block conversion with
 * itself and allows none.
 */
#include <gtest/gtest.h>

#include "framework/parameters/SharedValueRanges.h"

#include <algorithm>
#include <bit>
#include <vector>

TEST (SharedValueRanges, MelConstantsPut800HzAtTheMiddle)
{
    EXPECT_NEAR (MelScale::low, 31.748, 1e-3);
    EXPECT_NEAR (MelScale::high, 3816.91, 1e-2);
    // With mel = 2595 * log10 (1 + f / 700), 800 Hz is 858.93 mel, which lies 0.2185 of the way
    // from low to high. Raised to this power, 0.2185 becomes 0.5.
    EXPECT_NEAR (MelScale::power, 0.45577f, 1e-5f);

    EXPECT_NEAR (spectrumRange().convertTo0to1 (800.0f), 0.5f, 1e-5f);
    EXPECT_NEAR (spectrumRange().convertFrom0to1 (0.5f), 800.0f, 0.01f);
}

TEST (SharedValueRanges, SpectrumConversionsAreInversesAndClamp)
{
    struct Case { float hertz; float proportion; };

    // The first two arguments are the range ends that a NormalisableRange passes to its conversion
    // functions. Zeros serve here because the mapping brings its own ends. 5 Hz and 30000 Hz lie
    // outside them and are clamped.
    for (const auto c : { Case { 20.0f, 0.0f }, Case { 20000.0f, 1.0f }, Case { 5.0f, 0.0f }, Case { 30000.0f, 1.0f } })
        EXPECT_NEAR (convertSpectrumNormalized_Mel (0, 0, c.hertz), c.proportion, 1e-6f) << c.hertz;

    for (auto hz : { 20.0f, 100.0f, 440.0f, 1000.0f, 7500.0f, 20000.0f })
        EXPECT_NEAR (convertSpectrumFullRange_Mel (0, 0, convertSpectrumNormalized_Mel (0, 0, hz)), hz, hz * 1e-4f);

    EXPECT_NEAR (convertSpectrumFullRange_Mel (0, 0, -1.0f), 20.0f, 1e-3f);
    EXPECT_NEAR (convertSpectrumFullRange_Mel (0, 0, 2.0f), 20000.0f, 0.5f);
}

TEST (SharedValueRanges, ABlockOfProportionsConvertsAsEachOneDoes)
{
    // Every proportion step of 1/4099 across the range, plus both ends and values outside it.
    std::vector<float> proportions { -1.0f, 0.0f, 1.0f, 2.0f };

    for (int i = 0; i <= 4099; ++i)
        proportions.push_back ((float) i / 4099.0f);

    // The block is converted in place, so the proportions are kept apart for the comparison.
    auto block = proportions;
    convertSpectrumFullRangeBlock_Mel (block.data(), (int) block.size());

    for (size_t i = 0; i < proportions.size(); ++i)
    {
        const auto expected = convertSpectrumFullRange_Mel (0, 0, proportions[i]);
        EXPECT_NEAR (block[i], expected, expected * 2.0e-5f) << proportions[i];
    }
}

TEST (SharedValueRanges, OnlyTheSpectrumMappingIsRecognisedAsIt)
{
    const auto copy = spectrumRange();
    const juce::NormalisableRange<float> linear (20.0f, 20000.0f);
    const juce::NormalisableRange<float> skewed (20.0f, 20000.0f, 0.0f, 0.3f);
    // This range has the same ends and the same conversion to 0..1, and differs by a factor of
    // 1.001 on the way back. Comparing the ends or one direction alone would take it for the
    // spectrum mapping.
    const juce::NormalisableRange<float> nearly (20.0f, 20000.0f,
        [] (float, float, float p) { return convertSpectrumFullRange_Mel (0, 0, p) * 1.001f; },
        convertSpectrumNormalized_Mel);

    EXPECT_TRUE (isSpectrumRange (spectrumRange()));
    EXPECT_TRUE (isSpectrumRange (copy));
    EXPECT_FALSE (isSpectrumRange (linear));
    EXPECT_FALSE (isSpectrumRange (skewed));
    EXPECT_FALSE (isSpectrumRange (nearly));
}

TEST (SharedValueRanges, ButtonRangeSnapsAtOneHalf)
{
    EXPECT_EQ (buttonRange().snapToLegalValue (0.49f), 0.0f);
    EXPECT_EQ (buttonRange().snapToLegalValue (0.5f), 1.0f);
    // Converting does not snap: a quarter stays a quarter until snapToLegalValue is called.
    EXPECT_EQ (buttonRange().convertFrom0to1 (0.25f), 0.25f);
}

TEST (SharedValueRanges, ABlockConvertsToTheSameBitsInPiecesOfAnyLength)
{
    // The block conversion runs groups of lanes and then single values: where a value falls in
    // the block never changes its bits.
    std::vector<float> proportions;

    for (int i = 0; i <= 1000; ++i)
        proportions.push_back ((float) i / 1000.0f);

    proportions.insert (proportions.end(), { 1.0e-30f, 1.0e-7f, 0.999999f, 0.5f, 0.0f, 1.0f });

    auto whole = proportions;
    convertSpectrumFullRangeBlock_Mel (whole.data(), (int) whole.size());

    // These lengths move a value to different places in its piece and leave remainders of
    // different sizes. The 1007 values in pieces of 13, for example, make 77 full pieces and one
    // of 6.
    for (const auto pieceLength : { 1, 2, 3, 5, 7, 8, 9, 13, 64, 67 })
    {
        auto pieces = proportions;

        for (size_t start = 0; start < pieces.size(); start += (size_t) pieceLength)
            convertSpectrumFullRangeBlock_Mel (pieces.data() + start, (int) std::min ((size_t) pieceLength, pieces.size() - start));

        // Comparing bits catches a difference in the last digit, and also tells 0 from -0, which
        // compare equal as floats.
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ (std::bit_cast<juce::uint32> (pieces[i]), std::bit_cast<juce::uint32> (whole[i]))
                << "proportion " << proportions[i] << " in pieces of " << pieceLength;
    }
}
