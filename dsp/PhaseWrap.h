#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** Wraps a phase in radians into [0, 2 pi), exactly as fmod (phase, 2 pi) (plus 2 pi when negative)
    does, but without the division for phases below four turns: there fmod's result is the phase less
    one, two or three turns, and that subtraction is exact (the operands lie within a factor of two).
    Pure function; any thread.
*/
inline double wrapTwoPi (double phase) noexcept
{
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;

    if (phase >= 0.0)
    {
        if (phase < twoPi)
            return phase;

        if (phase < 2.0 * twoPi)
            return phase - twoPi;

        if (phase < 4.0 * twoPi)
        {
            const auto wrapped = phase - 2.0 * twoPi;     // exact: phase within a factor of two of 2 twoPi
            return wrapped < twoPi ? wrapped : wrapped - twoPi;
        }
    }

    const auto wrapped = std::fmod (phase, twoPi);
    return wrapped < 0.0 ? wrapped + twoPi : wrapped;
}
