#include "core/dsp/MelScale.h"

#include <juce_core/juce_core.h>

float convertSpectrumFullRange_Mel (float, float, float proportion)
{
    auto p = (double) juce::jlimit (0.0f, 1.0f, proportion);

    if (MelScale::power != 1.0f)
        p = std::pow (p, 1.0 / (double) MelScale::power);

    const auto mel = MelScale::low + p * (MelScale::high - MelScale::low);
    return (float) (700.0 * (std::pow (10.0, mel / 2595.0) - 1.0));
}

float convertSpectrumNormalized_Mel (float, float, float hertz)
{
    const auto x = juce::jlimit (0.0, 1.0, (MelScale::mel (hertz) - MelScale::low) / (MelScale::high - MelScale::low));
    return MelScale::power != 1.0f ? (float) std::pow (x, (double) MelScale::power) : (float) x;
}
