#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** The three crossover frequencies in Hz of a band split with a lower and an upper crossover.

    From the two settings f1 (lower) and f2 (upper): lo within 20 .. 18000, hi at least lo + 10
    and at most 20000, centre their geometric mean. Each filter section then keeps its own
    frequency below 0.45 fs.
*/
struct CrossoverFrequencies
{
    float lo, centre, hi;

    static constexpr float maxLow = 18000.0f;
    static constexpr float minGap = 10.0f;

    static CrossoverFrequencies from (float f1, float f2) noexcept
    {
        const auto lo = juce::jlimit (20.0f, maxLow, f1);
        const auto hi = f2 < lo + minGap ? lo + minGap : juce::jmin (f2, 20000.0f);
        return { lo, std::sqrt (lo * hi), hi };
    }
};
