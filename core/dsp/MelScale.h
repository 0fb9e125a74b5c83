#pragma once

#include <cmath>

/** The skewed mel scale every spectrum display and every filter "Freq" places frequencies on:
    20..20000 Hz with 800 Hz at the middle.
*/
struct MelScale
{
    /** mel(f) = 2595 log10 (1 + f / 700). */
    static double mel (double hertz)          { return 2595.0 * std::log10 (1.0 + hertz / 700.0); }

    static inline const double low  = mel (20.0);
    static inline const double high = mel (20000.0);
    static inline const double mid  = mel (800.0);

    /** The exponent that puts 800 Hz at the middle of the range (computed in single precision). */
    static inline const float power = std::log (0.5f) / std::log ((float) ((mid - low) / (high - low)));
};

/** 0..1 on the skewed mel scale to hertz (20..20000). start and end are ignored. */
float convertSpectrumFullRange_Mel (float start, float end, float proportion);

/** The same for a block of proportions, in place, four at a time with no library call (within
    2e-5 of the one-value conversion, relative).
*/
void convertSpectrumFullRangeBlock_Mel (float* proportions, int numValues) noexcept;

/** Hertz to 0..1 on the skewed mel scale, clamped. start and end are ignored. */
float convertSpectrumNormalized_Mel (float start, float end, float hertz);
