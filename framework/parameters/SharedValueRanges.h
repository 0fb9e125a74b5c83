#pragma once

#include "core/dsp/MelScale.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Value ranges shared by every processor and display.

    The button range is 0..1 and snaps to 0 or 1. The spectrum range is 20..20000 Hz on a skewed
    mel scale that puts 800 Hz at the middle: every spectrum display places frequencies with it,
    and the filters' "Freq" parameters use it as their normalised range.
*/

/** The snapping function of the button range: 1 for values >= 0.5, else 0. */
float buttonSnap (float start, float end, float value);

/** The 0..1 button range, snapping with buttonSnap. */
const juce::NormalisableRange<float>& buttonRange();

/** The 20..20000 Hz spectrum range with the mel conversions. */
const juce::NormalisableRange<float>& spectrumRange();

/** True when a range maps proportions to values as the spectrum range does (compared at a few
    proportions: copies of the range carry its conversions but cannot be told apart otherwise).
*/
bool isSpectrumRange (const juce::NormalisableRange<float>& range);
