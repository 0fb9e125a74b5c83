/*
 * Lays a row of translucent premultiplied pixels over an opaque row, or over the weighted blend of
 * two opaque rows, and writes ARGB pixels. compose and composeBlended choose the pass: eight
 * pixels at a time where the build and the processor have AVX2, the plain one otherwise. The AVX2
 * passes hand the pixels left at a row's end to the plain functions, so both must round alike or a
 * seam would show there. The covered variants blend each finished pixel into dest, unless the
 * coverage is full.
 */
#include "gui/look/LayeredRow.h"

#include "core/dsp/ProcessorFeatures.h"

#include <cstdint>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define MORVEL_LAYERED_AVX2 1
 // Lets single functions use AVX2 while the rest of the file is built for the ordinary target, so
 // they may be entered only after hasAvx2 has been tested.
 #define MORVEL_LAYERED_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#else
 #define MORVEL_LAYERED_AVX2 0
#endif

namespace
{
   #if MORVEL_LAYERED_AVX2

    /** Eight RGB pixels (24 bytes from `bytes`, reading 28) as opaque ARGB ones. */
    MORVEL_LAYERED_AVX2_FUNCTION inline __m256i loadOpaque (const std::uint8_t* bytes) noexcept
    {
        // An index of -1 gives a zero byte, which leaves every fourth byte clear for the alpha
        // ORed in below.
        const auto spread = _mm256_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                              0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        // The shuffle works within each 128-bit half, so the second half is loaded from byte 12,
        // where the fifth pixel starts. That load ends at byte 28, though only 12 of its bytes are
        // used.
        const auto halves = _mm256_set_m128i (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes + 12)),
                                              _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes)));
        return _mm256_or_si256 (_mm256_shuffle_epi8 (halves, spread), _mm256_set1_epi32 ((int) 0xff000000u));
    }

    /** Four pixels' channels (16-bit lanes) of the upper picture over the lower one's. */
    MORVEL_LAYERED_AVX2_FUNCTION inline __m256i overAvx2 (__m256i upper, __m256i lower) noexcept
    {
        // Copies each pixel's fourth lane, its alpha, to all four of its lanes.
        const auto alpha = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (upper, 0xff), 0xff);
        const auto inverse = _mm256_sub_epi16 (_mm256_set1_epi16 (256), alpha);
        // The product is at most 255 * 256 = 65280, so its low 16 bits hold all of it. The sum may
        // pass 255: the caller's saturating pack brings it back. With upper 100 at alpha 128 over
        // lower 200 it is 100 + (200 * 128 >> 8) = 200.
        return _mm256_add_epi16 (upper, _mm256_srli_epi16 (_mm256_mullo_epi16 (lower, inverse), 8));
    }

    MORVEL_LAYERED_AVX2_FUNCTION void composeAvx2 (juce::PixelARGB* dest, const juce::PixelRGB* lower, const juce::PixelARGB* upper, int width) noexcept
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*> (lower);
        const auto zero = _mm256_setzero_si256();
        int x = 0;

        // The lower row's last load reads four bytes past its eighth pixel: the loop stops where
        // that would pass the end of the row.
        if (upper == nullptr)
        {
            // With 10 pixels left the 28 bytes read lie within 30; with 9 there are only 27, so
            // those go to the plain pass.
            for (; x + 10 <= width; x += 8)
                _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dest + x), loadOpaque (bytes + 3 * x));
        }
        else
        {
            const auto* above = reinterpret_cast<const std::uint8_t*> (upper);

            for (; x + 10 <= width; x += 8)
            {
                const auto a = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (above + 4 * x));
                const auto b = loadOpaque (bytes + 3 * x);
                // Unpacking and packing both work within 128-bit halves, so the pixels come back
                // in order although low holds pixels 0, 1, 4 and 5.
                const auto low = overAvx2 (_mm256_unpacklo_epi8 (a, zero), _mm256_unpacklo_epi8 (b, zero));
                const auto high = overAvx2 (_mm256_unpackhi_epi8 (a, zero), _mm256_unpackhi_epi8 (b, zero));
                _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dest + x), _mm256_packus_epi16 (low, high));
            }
        }

        // Up to nine pixels remain. A null upper must stay null, since moved on by x it would be
        // taken for a row.
        LayeredRow::composePlain (dest + x, lower + x, upper != nullptr ? upper + x : nullptr, width - x);
    }

    /** Four pixels' channels (16-bit lanes) of two rows blended by the weights of each. */
    MORVEL_LAYERED_AVX2_FUNCTION inline __m256i blendAvx2 (__m256i a, __m256i b, __m256i weightA, __m256i weightB) noexcept
    {
        // Each sum fits in 16 bits: at most 255 * 256.
        return _mm256_srli_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (a, weightA), _mm256_mullo_epi16 (b, weightB)), 8);
    }

    MORVEL_LAYERED_AVX2_FUNCTION void composeBlendedAvx2 (juce::PixelARGB* dest, const std::uint32_t* lowerA, const std::uint32_t* lowerB,
                                                         std::uint32_t weight, const juce::PixelARGB* upper, int width) noexcept
    {
        const auto zero = _mm256_setzero_si256();
        const auto weightB = _mm256_set1_epi16 ((short) weight);
        const auto weightA = _mm256_set1_epi16 ((short) (256u - weight));
        const auto* above = reinterpret_cast<const std::uint8_t*> (upper);
        int x = 0;

        // The blend of two opaque pixels is opaque: its alpha lane comes out 255.
        for (; x + 8 <= width; x += 8)
        {
            // Both rows have four bytes to a pixel, so a load ends exactly at the eighth pixel and
            // the loop needs no margin.
            const auto a = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lowerA + x));
            const auto b = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lowerB + x));
            auto low = blendAvx2 (_mm256_unpacklo_epi8 (a, zero), _mm256_unpacklo_epi8 (b, zero), weightA, weightB);
            auto high = blendAvx2 (_mm256_unpackhi_epi8 (a, zero), _mm256_unpackhi_epi8 (b, zero), weightA, weightB);

            if (above != nullptr)
            {
                const auto u = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (above + 4 * x));
                // The blended lanes are already 16 bits wide and at most 255, so they serve as the
                // lower picture without being packed first.
                low = overAvx2 (_mm256_unpacklo_epi8 (u, zero), low);
                high = overAvx2 (_mm256_unpackhi_epi8 (u, zero), high);
            }

            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dest + x), _mm256_packus_epi16 (low, high));
        }

        LayeredRow::composeBlendedPlain (dest + x, lowerA + x, lowerB + x, weight, upper != nullptr ? upper + x : nullptr, width - x);
    }
   #endif
}

void LayeredRow::composePlain (juce::PixelARGB* dest, const juce::PixelRGB* lower, const juce::PixelARGB* upper, int width) noexcept
{
    // JUCE's own steps: the lower pixel set (opaque), the upper one blended over it.
    for (int x = 0; x < width; ++x)
    {
        juce::PixelARGB p;
        p.set (lower[x]);

        if (upper != nullptr)
            p.blend (upper[x]);

        dest[x] = p;
    }
}

void LayeredRow::compose (juce::PixelARGB* dest, const juce::PixelRGB* lower, const juce::PixelARGB* upper, int width) noexcept
{
   #if MORVEL_LAYERED_AVX2
    if (ProcessorFeatures::hasAvx2)
    {
        composeAvx2 (dest, lower, upper, width);
        return;
    }
   #endif

    composePlain (dest, lower, upper, width);
}

void LayeredRow::composeCovered (juce::PixelARGB* dest, const juce::PixelRGB* lower, const juce::PixelARGB* upper,
                                 int width, int coverage) noexcept
{
    // Full coverage replaces dest without reading it; below that, dest must already hold valid
    // pixels.
    if (coverage >= 255)
    {
        compose (dest, lower, upper, width);
        return;
    }

    for (int x = 0; x < width; ++x)
    {
        juce::PixelARGB p;
        composePlain (&p, lower + x, upper != nullptr ? upper + x : nullptr, 1);
        dest[x].blend (p, (juce::uint32) coverage);
    }
}

//==============================================================================
void LayeredRow::composeBlendedPlain (juce::PixelARGB* dest, const std::uint32_t* lowerA, const std::uint32_t* lowerB,
                                      std::uint32_t weight, const juce::PixelARGB* upper, int width) noexcept
{
    const auto channel = [weight] (std::uint32_t a, std::uint32_t b, int shift)
    {
        // The weights add up to 256, so the result is at most 255. With a = 100, b = 200 and
        // weight 64 it is (19200 + 12800) >> 8 = 125. A weight above 256 would make 256u - weight
        // wrap.
        return (juce::uint8) ((((a >> shift) & 0xffu) * (256u - weight) + ((b >> shift) & 0xffu) * weight) >> 8);
    };

    for (int x = 0; x < width; ++x)
    {
        juce::PixelRGB lower;
        lower.setARGB (255, channel (lowerA[x], lowerB[x], 16), channel (lowerA[x], lowerB[x], 8), channel (lowerA[x], lowerB[x], 0));
        composePlain (dest + x, &lower, upper != nullptr ? upper + x : nullptr, 1);
    }
}

void LayeredRow::composeBlended (juce::PixelARGB* dest, const std::uint32_t* lowerA, const std::uint32_t* lowerB,
                                 std::uint32_t weight, const juce::PixelARGB* upper, int width) noexcept
{
   #if MORVEL_LAYERED_AVX2
    if (ProcessorFeatures::hasAvx2)
    {
        composeBlendedAvx2 (dest, lowerA, lowerB, weight, upper, width);
        return;
    }
   #endif

    composeBlendedPlain (dest, lowerA, lowerB, weight, upper, width);
}

void LayeredRow::composeBlendedCovered (juce::PixelARGB* dest, const std::uint32_t* lowerA, const std::uint32_t* lowerB,
                                        std::uint32_t weight, const juce::PixelARGB* upper, int width, int coverage) noexcept
{
    if (coverage >= 255)
    {
        composeBlended (dest, lowerA, lowerB, weight, upper, width);
        return;
    }

    for (int x = 0; x < width; ++x)
    {
        // The pixel is finished before the coverage is applied: blending lower and upper into dest
        // one after the other, each at the coverage, would give another result.
        juce::PixelARGB p;
        composeBlendedPlain (&p, lowerA + x, lowerB + x, weight, upper != nullptr ? upper + x : nullptr, 1);
        dest[x].blend (p, (juce::uint32) coverage);
    }
}
