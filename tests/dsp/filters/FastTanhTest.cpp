/*
 * Sweeps the fast tanh from -20 to 20 in steps of 0.0001 and bounds its worst absolute error, then
 * checks zero, odd symmetry, saturation and NaN.
 */
#include <gtest/gtest.h>

#include "dsp/filters/FastTanh.h"

#include <cmath>
#include <limits>

TEST (FastTanh, StaysWithinAMillionthOfTanhEverywhere)
{
    double worstDouble = 0.0, worstFloat = 0.0;

    for (double x = -20.0; x <= 20.0; x += 1.0e-4)
    {
        worstDouble = std::max (worstDouble, std::abs (FilterMath::fastTanh (x) - std::tanh (x)));
        // The reference takes the same rounded input, so rounding x to float does not count as
        // error.
        const auto xf = (float) x;
        worstFloat = std::max (worstFloat, std::abs ((double) FilterMath::fastTanh (xf) - std::tanh ((double) xf)));
    }

    EXPECT_LT (worstDouble, 1.0e-6);     // below -120 dB
    EXPECT_LT (worstFloat, 1.0e-6);

    EXPECT_EQ (FilterMath::fastTanh (0.0), 0.0);
    EXPECT_EQ (FilterMath::fastTanh (-3.0), -FilterMath::fastTanh (3.0));
    EXPECT_NEAR (FilterMath::fastTanh (1.0e30), 1.0, 1.0e-6);
    EXPECT_TRUE (std::isnan (FilterMath::fastTanh (std::numeric_limits<double>::quiet_NaN())));
}
