#pragma once

#include <juce_graphics/juce_graphics.h>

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
};
