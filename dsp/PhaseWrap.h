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

/** Wraps a value into [0, length) (length > 0), exactly as fmod (value, length) (plus length when
    negative) does, but without the division within one length of the range: there fmod's result is
    the value or the value less one length, and that subtraction is exact. Pure function; any thread.
*/
inline double wrapInto (double value, double length) noexcept
{
    if (value >= 0.0 && value < length)
        return value;

    if (value >= length && value < 2.0 * length)
        return value - length;

    const auto wrapped = std::fmod (value, length);
    return wrapped < 0.0 ? wrapped + length : wrapped;
}
