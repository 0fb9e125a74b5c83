#include <gtest/gtest.h>

#include "framework/parameters/SharedValueRanges.h"

TEST (SharedValueRanges, MelConstantsPut800HzAtTheMiddle)
{
    EXPECT_NEAR (MelScale::low, 31.748, 1e-3);
    EXPECT_NEAR (MelScale::high, 3816.91, 1e-2);
    EXPECT_NEAR (MelScale::power, 0.45577f, 1e-5f);

    EXPECT_NEAR (spectrumRange().convertTo0to1 (800.0f), 0.5f, 1e-5f);
    EXPECT_NEAR (spectrumRange().convertFrom0to1 (0.5f), 800.0f, 0.01f);
}

TEST (SharedValueRanges, SpectrumConversionsAreInversesAndClamp)
{
    struct Case { float hertz; float proportion; };

    for (const auto c : { Case { 20.0f, 0.0f }, Case { 20000.0f, 1.0f }, Case { 5.0f, 0.0f }, Case { 30000.0f, 1.0f } })
        EXPECT_NEAR (convertSpectrumNormalized_Mel (0, 0, c.hertz), c.proportion, 1e-6f) << c.hertz;

    for (auto hz : { 20.0f, 100.0f, 440.0f, 1000.0f, 7500.0f, 20000.0f })
        EXPECT_NEAR (convertSpectrumFullRange_Mel (0, 0, convertSpectrumNormalized_Mel (0, 0, hz)), hz, hz * 1e-4f);

    EXPECT_NEAR (convertSpectrumFullRange_Mel (0, 0, -1.0f), 20.0f, 1e-3f);
    EXPECT_NEAR (convertSpectrumFullRange_Mel (0, 0, 2.0f), 20000.0f, 0.5f);
}

TEST (SharedValueRanges, ButtonRangeSnapsAtOneHalf)
{
    EXPECT_EQ (buttonRange().snapToLegalValue (0.49f), 0.0f);
    EXPECT_EQ (buttonRange().snapToLegalValue (0.5f), 1.0f);
    EXPECT_EQ (buttonRange().convertFrom0to1 (0.25f), 0.25f);
}
