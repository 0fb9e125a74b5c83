#include "core/dsp/MelScale.h"

#include "core/dsp/UnitPower.h"

#include <juce_audio_basics/juce_audio_basics.h>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace
{
    // The block conversion's constants, worked out when the program loads (after MelScale's own),
    // so the audio thread never meets a first-use initialisation guard.
    const double log2Ten = std::log2 (10.0);
    const auto melOffset = (float) (MelScale::low * log2Ten / 2595.0 - 8.0);
    const auto melSpan = (float) ((MelScale::high - MelScale::low) * log2Ten / 2595.0);

    /** values[i] = values[i] * scale + offset, rounded after the product and after the sum (two
        operations, never fused): one pass, four values at a time.
    */
    void scaleAndOffset (float* values, float scale, float offset, int numValues) noexcept
    {
        auto i = 0;

       #if defined (__SSE2__) || defined (_M_X64)
        const auto s = _mm_set1_ps (scale), o = _mm_set1_ps (offset);

        for (; i + 4 <= numValues; i += 4)
            _mm_storeu_ps (values + i, _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (values + i), s), o));
       #endif

        for (; i < numValues; ++i)
        {
            const auto scaled = values[i] * scale;
            values[i] = scaled + offset;
        }
    }
}

float convertSpectrumFullRange_Mel (float, float, float proportion)
{
    auto p = (double) juce::jlimit (0.0f, 1.0f, proportion);

    if (MelScale::power != 1.0f)
        p = std::pow (p, 1.0 / (double) MelScale::power);

    const auto mel = MelScale::low + p * (MelScale::high - MelScale::low);
    return (float) (700.0 * (std::pow (10.0, mel / 2595.0) - 1.0));
}

void convertSpectrumFullRangeBlock_Mel (float* proportions, int numValues) noexcept
{
    // hertz = 700 (10^(mel / 2595) - 1) with mel = low + p^(1 / power) (high - low). The power of
    // ten is taken as 256 * 2^(y - 8), so the power of two always has an argument <= 0.
    juce::FloatVectorOperations::clip (proportions, proportions, 0.0f, 1.0f, numValues);

    if (MelScale::power != 1.0f)
        UnitPower::apply (proportions, 1.0f / MelScale::power, numValues);

    scaleAndOffset (proportions, melSpan, melOffset, numValues);
    UnitPower::powerOfTwo (proportions, numValues);
    scaleAndOffset (proportions, 700.0f * 256.0f, -700.0f, numValues);
}

float convertSpectrumNormalized_Mel (float, float, float hertz)
{
    const auto x = juce::jlimit (0.0, 1.0, (MelScale::mel (hertz) - MelScale::low) / (MelScale::high - MelScale::low));
    return MelScale::power != 1.0f ? (float) std::pow (x, (double) MelScale::power) : (float) x;
}
