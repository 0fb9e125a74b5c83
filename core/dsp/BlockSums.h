#pragma once

/** The plain per-sample sums a block of modulation is made of (a value on every sample, a value
    added, a source's samples scaled and added), for blocks of a few dozen to a few hundred
    samples. Each sum is x + s * depth with the product rounded before the sum, as a scalar loop
    writes it: eight lanes at a time where the processor has AVX2 (chosen when the program loads),
    four otherwise, every width giving the same bits (never a fused multiply-add).

    Real-time safe: no allocation, no state.
*/
class BlockSums
{
public:
    /** samples[i] = value. */
    static void fill (float* samples, float value, int n) noexcept;

    /** samples[i] += amount. */
    static void add (float* samples, float amount, int n) noexcept;

    /** samples[i] += source[i] * depth. */
    static void addScaled (float* samples, const float* source, float depth, int n) noexcept;

    /** samples[i] = base + source[i] * depth: fill, then addScaled, in one pass. */
    static void setScaled (float* samples, float base, const float* source, float depth, int n) noexcept;

    /** Both channels of a stereo pair in one pass: left[i] += inLeft[i] * leftDepth, and the same
        for the right. The four ranges must not overlap.
    */
    static void addScaledStereo (float* left, float* right, const float* inLeft, const float* inRight,
                                 float leftDepth, float rightDepth, int n) noexcept;

    /** setScaled with a base of 0 on both channels of a stereo pair in one pass: what
        addScaledStereo gives on zeros (a product of -0 sums to 0), whatever the samples held.
        The four ranges must not overlap.
    */
    static void setScaledStereo (float* left, float* right, const float* inLeft, const float* inRight,
                                 float leftDepth, float rightDepth, int n) noexcept;
};
