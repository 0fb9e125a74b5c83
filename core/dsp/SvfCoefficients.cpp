/*
 * Turns a cutoff, a Q and a dB gain into filter coefficients; update clamps the cutoff against
 * sampleRate, so the rate must be set first.
 */
#include "core/dsp/SvfCoefficients.h"

#include <algorithm>
#include <cmath>

float SvfCoefficients::clampFrequency (float freq) const noexcept
{
    const auto fs = (float) sampleRate;
    auto upper = 0.45f * fs;

    // The negated test also catches a NaN rate, which then gives 20 Hz.
    if (! (upper > 20.0f))
        upper = 20.0f;

    if (freq > upper)  return upper;
    if (freq < 20.0f)  return 20.0f;
    return freq;
}

float SvfCoefficients::update (float freq, float q, float gainDb) noexcept
{
    const auto fs = (float) sampleRate;
    const auto fc = clampFrequency (freq);

    g = std::tan (fc * 6.2831855f / (2.0f * fs)) * (2.0f * fs) / (2.0f * fs);
    R = 1.0f / (2.0f * std::max (q, 0.05f));
    gain = std::pow (10.0f, gainDb / 20.0f);
    return gain;
}
