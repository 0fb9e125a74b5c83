#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

/** True when two values differ by at most one unit of relative precision of the larger magnitude,
    or by less than the smallest normal number (so that two values at or near zero compare equal).

    This is the tolerance the product's smoothers use to decide whether a new target is really new.
    It is symmetric and works for negative values (JUCE 7.0.5's approximatelyEqual scales by the
    signed maximum, so it treats most pairs of negative numbers as unequal). NaN equals nothing.
*/
template <typename FloatType>
constexpr bool nearlyEqual (FloatType a, FloatType b) noexcept
{
    static_assert (std::is_floating_point_v<FloatType>);

    const auto difference = std::abs (a - b);

    return difference <= std::numeric_limits<FloatType>::epsilon() * std::max (std::abs (a), std::abs (b))
        || difference < std::numeric_limits<FloatType>::min();
}

/** Gives a smoother a new target unless it is nearly equal to the present one.

    juce::SmoothedValue (7.0.5) restarts its ramp for any target that is not exactly equal to the
    old one, so a value recomputed every sample with a rounding difference would keep restarting
    the ramp. Use this instead of calling setTargetValue directly. Real-time safe.
*/
template <typename FloatType, typename SmoothingType>
void setTargetUnlessNearlyEqual (juce::SmoothedValue<FloatType, SmoothingType>& smoother,
                                 FloatType newTarget) noexcept
{
    if (! nearlyEqual (smoother.getTargetValue(), newTarget))
        smoother.setTargetValue (newTarget);
}
