/*
 * Checks when two floats count as nearly equal, and that a smoother given a nearly equal target
 * carries on its ramp while a clearly different one replaces the target.
 */
#include <gtest/gtest.h>

#include "core/realtime/SmoothedTarget.h"

#include <limits>

TEST (SmoothedTarget, NearlyEqualIsSymmetricAndWorksForNegativeValues)
{
    const auto eps = std::numeric_limits<float>::epsilon();

    EXPECT_TRUE (nearlyEqual (1.0f, 1.0f + eps));
    EXPECT_TRUE (nearlyEqual (-1.0f, -1.0f - eps));
    EXPECT_TRUE (nearlyEqual (-1.0f - eps, -1.0f));
    EXPECT_TRUE (nearlyEqual (0.0f, -0.0f));
    EXPECT_TRUE (nearlyEqual (0.0f, std::numeric_limits<float>::denorm_min()));
    EXPECT_FALSE (nearlyEqual (1.0f, 1.0f + 4.0f * eps));
    EXPECT_FALSE (nearlyEqual (-0.5f, -0.5001f));
    EXPECT_FALSE (nearlyEqual (std::nanf (""), std::nanf ("")));
}

TEST (SmoothedTarget, NearlyEqualTargetsDoNotRestartTheRamp)
{
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother (0.0f);
    smoother.reset (100);
    setTargetUnlessNearlyEqual (smoother, 1.0f);

    for (int i = 0; i < 50; ++i)
        smoother.getNextValue();

    setTargetUnlessNearlyEqual (smoother, 1.0f + std::numeric_limits<float>::epsilon());
    // Fifty of 100 steps reach 0.50, so the next gives 0.51; a ramp restarted there would step by
    // 0.5 / 100 to about 0.505, outside the tolerance.
    EXPECT_NEAR (smoother.getNextValue(), 0.51f, 1.0e-5f);

    setTargetUnlessNearlyEqual (smoother, 0.0f);
    EXPECT_EQ (smoother.getTargetValue(), 0.0f);
}
