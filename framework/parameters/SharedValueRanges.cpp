/*
 * Builds each shared range once, on first use, and recognises a spectrum range by sampling its
 * conversion.
 */
#include "framework/parameters/SharedValueRanges.h"

float buttonSnap (float, float, float value)
{
    return value >= 0.5f ? 1.0f : 0.0f;
}

const juce::NormalisableRange<float>& buttonRange()
{
    // With a snap function given, snapToLegalValue returns its result as is, without clamping.
    static const juce::NormalisableRange<float> range (0.0f, 1.0f,
        [] (float start, float end, float p) { return start + p * (end - start); },
        [] (float start, float end, float v) { return (v - start) / (end - start); },
        buttonSnap);
    return range;
}

const juce::NormalisableRange<float>& spectrumRange()
{
    static const juce::NormalisableRange<float> range (20.0f, 20000.0f,
        convertSpectrumFullRange_Mel, convertSpectrumNormalized_Mel);
    return range;
}

bool isSpectrumRange (const juce::NormalisableRange<float>& range)
{
    for (const auto p : { 0.0f, 0.1f, 0.37f, 0.5f, 0.83f, 1.0f })
    {
        const auto expected = convertSpectrumFullRange_Mel (0.0f, 0.0f, p);

        // The negated <= also rejects a NaN from the range; the tolerance is relative, about 0.02
        // at 20000.
        if (! (std::abs (range.convertFrom0to1 (p) - expected) <= expected * 1.0e-6f))
            return false;
    }

    return true;
}
