#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Value ranges shared by every processor and display.

    The button range is 0..1 and snaps to 0 or 1. The spectrum range is 20..20000 Hz on a skewed
    mel scale that puts 800 Hz at the middle: every spectrum display places frequencies with it,
    and the filters' "Freq" parameters use it as their normalised range.
*/

/** The snapping function of the button range: 1 for values >= 0.5, else 0. */
float buttonSnap (float start, float end, float value);

/** 0..1 on the skewed mel scale to hertz (20..20000). start and end are ignored. */
float convertSpectrumFullRange_Mel (float start, float end, float proportion);

/** Hertz to 0..1 on the skewed mel scale, clamped. start and end are ignored. */
float convertSpectrumNormalized_Mel (float start, float end, float hertz);

/** The 0..1 button range, snapping with buttonSnap. */
const juce::NormalisableRange<float>& buttonRange();

/** The 20..20000 Hz spectrum range with the mel conversions. */
const juce::NormalisableRange<float>& spectrumRange();

/** The mel scale's constants: mel(f) = 2595 log10 (1 + f / 700). */
struct MelScale
{
    static double mel (double hertz)          { return 2595.0 * std::log10 (1.0 + hertz / 700.0); }

    static inline const double low  = mel (20.0);
    static inline const double high = mel (20000.0);
    static inline const double mid  = mel (800.0);

    /** The exponent that puts 800 Hz at the middle of the range (computed in single precision). */
    static inline const float power = std::log (0.5f) / std::log ((float) ((mid - low) / (high - low)));
};
