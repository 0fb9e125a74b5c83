/*
 * Writes and mixes blocks of float samples, with one shared loop for each kind of sum. On x86
 * builds with GCC or Clang each loop is also inlined into a wide twin compiled for AVX2, and a
 * run-time check on entry picks between the two. The public functions only make that choice and
 * hand their arguments on; the stereo pair makes it in one shared template whose flag says whether
 * the old samples are kept or replaced. Nothing is stored between calls, and an n of zero or less
 * touches no sample.
 */
#include "core/dsp/BlockSums.h"
#include "core/dsp/ProcessorFeatures.h"

#if (defined (__GNUC__) || defined (__clang__)) && (defined (__x86_64__) || defined (__i386__))
 // The target attribute below is GCC and Clang syntax and AVX2 exists only on x86, so both
 // conditions must hold before the wide twins can be compiled.
 #define MORVEL_BLOCK_SUMS_AVX2 1
 // AVX2 only, never FMA: a fused multiply-add would round the sum differently.
 #define MORVEL_BLOCK_SUMS_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#else
 // With 0 the wide twins and every test of hasAvx2 drop out, leaving the plain loops as the only
 // path.
 #define MORVEL_BLOCK_SUMS_AVX2 0
#endif

namespace block_sums
{
namespace
{
    // The loops themselves, written once: the compiler vectorises each for the width its
    // caller is compiled for.
    [[gnu::always_inline]] inline void fillLoop (float* samples, float value, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            samples[i] = value;
    }

    [[gnu::always_inline]] inline void addLoop (float* samples, float amount, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            samples[i] += amount;
    }

    // The pointers carry no __restrict, so source may be samples itself: with a depth of 0.5 a
    // sample of 2 then becomes 3.
    [[gnu::always_inline]] inline void addScaledLoop (float* samples, const float* source, float depth, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            samples[i] += source[i] * depth;
    }

    // The old samples are never read, so they may be uninitialised. If source is samples itself,
    // each value is read before it is overwritten, which a separate fill beforehand would not
    // allow.
    [[gnu::always_inline]] inline void setScaledLoop (float* samples, float base, const float* source, float depth, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            samples[i] = base + source[i] * depth;
    }

    // The flag is a template argument, so the choice is settled at compile time and costs no
    // branch per sample. __restrict promises the compiler that the four ranges are apart, letting
    // it vectorise without overlap checks; overlapping ranges are undefined behaviour.
    template <bool setting>
    [[gnu::always_inline]] inline void stereoLoop (float* __restrict left, float* __restrict right,
                                                   const float* __restrict inLeft, const float* __restrict inRight,
                                                   float leftDepth, float rightDepth, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            // With left at 0.5, an input of 0.2 and a depth of 0.5, adding gives 0.6 and setting
            // gives 0.1. The 0.0f is still added when setting, because it turns a product of -0
            // into +0, just as adding onto cleared samples would.
            left[i] = (setting ? 0.0f : left[i]) + inLeft[i] * leftDepth;
            right[i] = (setting ? 0.0f : right[i]) + inRight[i] * rightDepth;
        }
    }

   #if MORVEL_BLOCK_SUMS_AVX2
    // The same loops inlined into code compiled for AVX2, which the compiler vectorises in
    // lanes of eight.
    MORVEL_BLOCK_SUMS_AVX2_FUNCTION void fillWide (float* samples, float value, int n) noexcept                  { fillLoop (samples, value, n); }
    MORVEL_BLOCK_SUMS_AVX2_FUNCTION void addWide (float* samples, float amount, int n) noexcept                  { addLoop (samples, amount, n); }

    MORVEL_BLOCK_SUMS_AVX2_FUNCTION void addScaledWide (float* samples, const float* source, float depth, int n) noexcept
    {
        addScaledLoop (samples, source, depth, n);
    }

    MORVEL_BLOCK_SUMS_AVX2_FUNCTION void setScaledWide (float* samples, float base, const float* source, float depth, int n) noexcept
    {
        setScaledLoop (samples, base, source, depth, n);
    }

    // The qualifiers are left off here and come into force in stereoLoop, so the no-overlap rule
    // binds callers of this twin just the same.
    template <bool setting>
    MORVEL_BLOCK_SUMS_AVX2_FUNCTION void stereoWide (float* left, float* right, const float* inLeft, const float* inRight,
                                                     float leftDepth, float rightDepth, int n) noexcept
    {
        stereoLoop<setting> (left, right, inLeft, inRight, leftDepth, rightDepth, n);
    }
   #endif

    template <bool setting>
    void stereo (float* left, float* right, const float* inLeft, const float* inRight, float leftDepth, float rightDepth, int n) noexcept
    {
       #if MORVEL_BLOCK_SUMS_AVX2
        // The test has to come before the call: running the wide twin on a processor without AVX2
        // would stop the program with an illegal instruction.
        if (ProcessorFeatures::hasAvx2)
            return stereoWide<setting> (left, right, inLeft, inRight, leftDepth, rightDepth, n);
       #endif

        stereoLoop<setting> (left, right, inLeft, inRight, leftDepth, rightDepth, n);
    }
}
}

void BlockSums::fill (float* samples, float value, int n) noexcept
{
   #if MORVEL_BLOCK_SUMS_AVX2
    // One test per block, outside the loop, so its cost does not grow with n.
    if (ProcessorFeatures::hasAvx2)
        return block_sums::fillWide (samples, value, n);
   #endif

    block_sums::fillLoop (samples, value, n);
}

void BlockSums::add (float* samples, float amount, int n) noexcept
{
   #if MORVEL_BLOCK_SUMS_AVX2
    if (ProcessorFeatures::hasAvx2)
        return block_sums::addWide (samples, amount, n);
   #endif

    block_sums::addLoop (samples, amount, n);
}

void BlockSums::addScaled (float* samples, const float* source, float depth, int n) noexcept
{
   #if MORVEL_BLOCK_SUMS_AVX2
    if (ProcessorFeatures::hasAvx2)
        return block_sums::addScaledWide (samples, source, depth, n);
   #endif

    block_sums::addScaledLoop (samples, source, depth, n);
}

void BlockSums::setScaled (float* samples, float base, const float* source, float depth, int n) noexcept
{
   #if MORVEL_BLOCK_SUMS_AVX2
    if (ProcessorFeatures::hasAvx2)
        return block_sums::setScaledWide (samples, base, source, depth, n);
   #endif

    block_sums::setScaledLoop (samples, base, source, depth, n);
}

void BlockSums::addScaledStereo (float* left, float* right, const float* inLeft, const float* inRight,
                                 float leftDepth, float rightDepth, int n) noexcept
{
    block_sums::stereo<false> (left, right, inLeft, inRight, leftDepth, rightDepth, n);
}

void BlockSums::setScaledStereo (float* left, float* right, const float* inLeft, const float* inRight,
                                 float leftDepth, float rightDepth, int n) noexcept
{
    block_sums::stereo<true> (left, right, inLeft, inRight, leftDepth, rightDepth, n);
}
