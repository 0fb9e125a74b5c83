#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** A row of translucent (premultiplied) pixels laid over a row of opaque ones, written into a
    third: what JUCE's renderer makes of an opaque picture drawn and a translucent one blended
    over it, to the bit (each channel the upper one's plus the lower one's times 256 less the
    upper alpha, shifted down by 8 and held at 255), worked out in one pass and eight pixels at a
    time where the processor has AVX2.

    Threads: any (no state).
*/
struct LayeredRow
{
    /** dest = upper over lower, `width` pixels; no upper (null): the lower row, opaque. */
    static void compose (juce::PixelARGB* dest, const juce::PixelRGB* lower, const juce::PixelARGB* upper, int width) noexcept;

    /** compose, then that laid over what dest holds at a coverage (0..255), as JUCE blends a
        pixel the clip's edge covers in part.
    */
    static void composeCovered (juce::PixelARGB* dest, const juce::PixelRGB* lower, const juce::PixelARGB* upper,
                                int width, int coverage) noexcept;

    /** compose a pixel at a time (the reference the faster pass keeps to). */
    static void composePlain (juce::PixelARGB* dest, const juce::PixelRGB* lower, const juce::PixelARGB* upper, int width) noexcept;

    //==============================================================================
    /** compose over a lower row that is the blend of two opaque rows (packed native ARGB) by the
        second one's weight (0..256: each channel (a * (256 - weight) + b * weight) / 256, rounded
        down), to the bit what blending them into an RGB row first and composing that gives: a
        stretched picture's rows laid under a translucent one without the stretched row ever
        being stored.
    */
    static void composeBlended (juce::PixelARGB* dest, const std::uint32_t* lowerA, const std::uint32_t* lowerB,
                                std::uint32_t weight, const juce::PixelARGB* upper, int width) noexcept;

    /** composeBlended, then laid over what dest holds at a coverage (0..255), as composeCovered. */
    static void composeBlendedCovered (juce::PixelARGB* dest, const std::uint32_t* lowerA, const std::uint32_t* lowerB,
                                       std::uint32_t weight, const juce::PixelARGB* upper, int width, int coverage) noexcept;

    /** composeBlended a pixel at a time (the reference the faster pass keeps to). */
    static void composeBlendedPlain (juce::PixelARGB* dest, const std::uint32_t* lowerA, const std::uint32_t* lowerB,
                                     std::uint32_t weight, const juce::PixelARGB* upper, int width) noexcept;
};
