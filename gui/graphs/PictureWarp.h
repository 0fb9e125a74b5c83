#pragma once

#include "core/dsp/ProcessorFeatures.h"
#include "gui/look/PixelOver.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define MORVEL_WARP_AVX2 1
 #define MORVEL_WARP_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#else
 #define MORVEL_WARP_AVX2 0
#endif

/** One step of a drifting afterglow, in one pass over a premultiplied ARGB picture: the picture
    moved up and left (as moveImageSection (moveX, moveY, 0, 0, w, h) moves it, moveX and moveY
    at most 0), the last frame drawn over it through a transform at the nearest pixel (a
    low-quality transformed image draw), and a see-through colour laid over the whole (fillAll).

    Those three steps go over every pixel three times, the transformed draw through the
    renderer's general span filler (a scratch span per row, a coverage table, then a blend).
    Where the transformed frame covers the whole picture with a pixel to spare (a zoom with a
    small turn: what the scopes draw), this works each output pixel out at once, to the same bits
    as those three steps: the frame's pixel found by the renderer's own stepping along each row,
    laid over the moved pixel and then under the colour, eight pixels at a time where the
    processor has AVX2. Anything else (a turn that uncovers a corner, a picture that is not ARGB)
    takes the three steps.

    Threads: whichever thread owns both pictures (a row's worth of memory is allocated per call).
*/
namespace PictureWarp
{
    //==============================================================================
    /** The renderer's stepping of a sample position along a span: n from n1 towards n2 in
        `steps` even steps, the remainder spread as a line is drawn.
    */
    struct SpanStepper
    {
        void set (int n1, int n2, int steps) noexcept
        {
            numSteps = steps;
            step = (n2 - n1) / numSteps;
            remainder = modulo = (n2 - n1) % numSteps;
            n = n1;

            if (modulo <= 0)
            {
                modulo += numSteps;
                remainder += numSteps;
                --step;
            }

            modulo -= numSteps;
        }

        /** The position, then a step on; without a branch (which would be taken at random). */
        int next() noexcept
        {
            const auto value = n;
            modulo += remainder;
            const auto carry = modulo > 0 ? 1 : 0;
            modulo -= numSteps & -carry;
            n += step + carry;
            return value;
        }

        int n = 0, numSteps = 1, step = 0, modulo = 0, remainder = 0;
    };

    //==============================================================================
    /** Whether the transformed frame covers every pixel of the target with a source pixel to
        spare on every side (then no pixel is on its edge, and every nearest pixel is inside).
    */
    inline bool coversWhole (juce::Rectangle<int> target, juce::Rectangle<int> source, const juce::AffineTransform& transform)
    {
        if (transform.isSingularity())
            return false;

        const auto inverse = transform.inverted();
        const auto inside = source.toFloat().reduced (1.0f);

        for (auto corner : { target.getTopLeft(), target.getTopRight(), target.getBottomLeft(), target.getBottomRight() })
        {
            auto p = corner.toFloat();
            inverse.transformPoint (p.x, p.y);

            if (! (p.x >= inside.getX() && p.x <= inside.getRight() && p.y >= inside.getY() && p.y <= inside.getBottom()))
                return false;
        }

        return true;
    }

    using PixelOver::over;

    /** The renderer's cover of a row's last pixel (its edge is clipped a 256th of a pixel inside). */
    constexpr std::uint32_t lastCoverage = 254;

    /** A run of output pixels: the frame's pixel over the moved pixel, then the colour over that. */
    inline void blendRun (const std::uint32_t* frame, const std::uint32_t* moved, std::uint32_t* out, int n, std::uint32_t colour) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = over (over (moved[i], frame[i]), colour);
    }

   #if MORVEL_WARP_AVX2
    /** over () on four pixels' channels in 16-bit lanes: under * (256 - alpha) fits in 16 bits
        (at most 255 * 256), so the result is over's to the bit.
    */
    MORVEL_WARP_AVX2_FUNCTION inline __m256i overAvx2 (__m256i under, __m256i overLanes) noexcept
    {
        const auto alpha = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (overLanes, 0xff), 0xff);
        const auto kept = _mm256_srli_epi16 (_mm256_mullo_epi16 (under, _mm256_sub_epi16 (_mm256_set1_epi16 (256), alpha)), 8);
        return _mm256_min_epu16 (_mm256_add_epi16 (overLanes, kept), _mm256_set1_epi16 (255));
    }

    /** blendRun eight pixels at a time. */
    MORVEL_WARP_AVX2_FUNCTION inline void blendRunAvx2 (const std::uint32_t* frame, const std::uint32_t* moved,
                                                       std::uint32_t* out, int n, std::uint32_t colour) noexcept
    {
        const auto zero = _mm256_setzero_si256();
        const auto colourLanes = _mm256_unpacklo_epi8 (_mm256_set1_epi32 ((int) colour), zero);
        int i = 0;

        for (; i + 8 <= n; i += 8)
        {
            const auto s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (frame + i));
            const auto m = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (moved + i));
            const auto low = overAvx2 (overAvx2 (_mm256_unpacklo_epi8 (m, zero), _mm256_unpacklo_epi8 (s, zero)), colourLanes);
            const auto high = overAvx2 (overAvx2 (_mm256_unpackhi_epi8 (m, zero), _mm256_unpackhi_epi8 (s, zero)), colourLanes);
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + i), _mm256_packus_epi16 (low, high));
        }

        blendRun (frame + i, moved + i, out + i, n - i, colour);
    }

    /** Eight of a stepper's steps as one: eight remainders are whole steps and a remainder again. */
    struct EightSteps
    {
        explicit EightSteps (const SpanStepper& s) noexcept
            : step (8 * s.step + 8 * s.remainder / s.numSteps), remainder (8 * s.remainder % s.numSteps), numSteps (s.numSteps) {}

        std::int32_t step, remainder, numSteps;
    };

    /** Moves eight lanes of positions (and their moduli) on by eight steps each. */
    MORVEL_WARP_AVX2_FUNCTION inline void advanceEightSteps (__m256i& n, __m256i& modulo, const EightSteps& e) noexcept
    {
        modulo = _mm256_add_epi32 (modulo, _mm256_set1_epi32 (e.remainder));
        const auto carry = _mm256_cmpgt_epi32 (modulo, _mm256_setzero_si256());
        modulo = _mm256_sub_epi32 (modulo, _mm256_and_si256 (carry, _mm256_set1_epi32 (e.numSteps)));
        n = _mm256_sub_epi32 (_mm256_add_epi32 (n, _mm256_set1_epi32 (e.step)), carry);
    }

    /** The frame's nearest pixels along a span, eight positions at a time: each lane steps on
        eight of the renderer's steps at once (eight remainders are whole steps and a remainder
        again, so a lane carries at most once, as a single step does).
    */
    MORVEL_WARP_AVX2_FUNCTION inline void pickSpanAvx2 (SpanStepper stepX, SpanStepper stepY, const std::uint32_t* frame, int frameStride,
                                                       int maxX, int maxY, std::uint32_t* picked, int count) noexcept
    {
        alignas (32) std::int32_t lanes[4][8];

        for (int j = 0; j < 8; ++j)
        {
            lanes[0][j] = stepX.n;
            lanes[1][j] = stepX.modulo;
            lanes[2][j] = stepY.n;
            lanes[3][j] = stepY.modulo;
            stepX.next();
            stepY.next();
        }

        auto nx = _mm256_load_si256 (reinterpret_cast<const __m256i*> (lanes[0]));
        auto mx = _mm256_load_si256 (reinterpret_cast<const __m256i*> (lanes[1]));
        auto ny = _mm256_load_si256 (reinterpret_cast<const __m256i*> (lanes[2]));
        auto my = _mm256_load_si256 (reinterpret_cast<const __m256i*> (lanes[3]));

        const EightSteps eightX (stepX), eightY (stepY);
        const auto zero = _mm256_setzero_si256(), lastX = _mm256_set1_epi32 (maxX), lastY = _mm256_set1_epi32 (maxY);
        const auto stride = _mm256_set1_epi32 (frameStride);
        alignas (32) std::int32_t index[8];

        for (int i = 0; i < count; i += 8)
        {
            const auto x = _mm256_min_epi32 (_mm256_max_epi32 (_mm256_srai_epi32 (nx, 8), zero), lastX);
            const auto y = _mm256_min_epi32 (_mm256_max_epi32 (_mm256_srai_epi32 (ny, 8), zero), lastY);
            _mm256_store_si256 (reinterpret_cast<__m256i*> (index), _mm256_add_epi32 (_mm256_mullo_epi32 (y, stride), x));

            for (int j = 0, n = juce::jmin (8, count - i); j < n; ++j)
                picked[i + j] = frame[index[j]];

            advanceEightSteps (nx, mx, eightX);
            advanceEightSteps (ny, my, eightY);
        }
    }

   #endif

    //==============================================================================
    /** The three steps as the renderer takes them. */
    inline void drawInSteps (juce::Image& target, const juce::Image& frame, const juce::AffineTransform& transform,
                             int moveX, int moveY, juce::Colour colour)
    {
        target.moveImageSection (moveX, moveY, 0, 0, target.getWidth(), target.getHeight());
        juce::Graphics g (target);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (frame, transform);
        g.fillAll (colour);
    }

    /** The afterglow step on target (ARGB): moved by (moveX, moveY) (each at most 0), frame drawn
        over it through the transform at the nearest pixel, then the colour laid over it all.
        `vectorised` false keeps to the pixel-by-pixel path (to compare the two).
    */
    inline void moveDrawAndFade (juce::Image& target, const juce::Image& frame, const juce::AffineTransform& transform,
                                 int moveX, int moveY, juce::Colour colour, bool vectorised = true)
    {
        const auto w = target.getWidth(), h = target.getHeight();

        if (! target.isValid() || ! frame.isValid() || target.getFormat() != juce::Image::ARGB
             || frame.getFormat() != juce::Image::ARGB || target.getPixelData() == frame.getPixelData()
             || w < 3 || moveX > 0 || moveY > 0 || moveX <= -w || moveY <= -h
             || ! coversWhole (target.getBounds(), frame.getBounds(), transform))
        {
            drawInSteps (target, frame, transform, moveX, moveY, colour);
            return;
        }

        const juce::Image::BitmapData from (frame, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (target, juce::Image::BitmapData::readWrite);
        const auto* framePixels = reinterpret_cast<const std::uint32_t*> (from.data);
        const auto frameStride = from.lineStride / 4;
        const auto maxX = from.width - 1, maxY = from.height - 1;
        const auto inverse = transform.inverted();
        const auto fade = colour.getPixelARGB().getNativeARGB();
        const auto row = [&to] (int y) { return reinterpret_cast<std::uint32_t*> (to.getLinePointer (y)); };

       #if MORVEL_WARP_AVX2
        const auto avx2 = vectorised && ProcessorFeatures::hasAvx2;
       #else
        juce::ignoreUnused (vectorised);
       #endif

        juce::HeapBlock<std::uint32_t> picked ((size_t) w);   // the frame's nearest pixels along a row

        // The renderer's stepping of a span of the row from its first pixel x over n pixels: the
        // inverse of the span's start and end, in 1/256 pixel.
        const auto span = [&inverse] (int x, int y, int n, SpanStepper& stepX, SpanStepper& stepY)
        {
            auto x1 = (float) x, y1 = (float) y, x2 = (float) (x + n), y2 = (float) y;
            inverse.transformPoints (x1, y1, x2, y2);
            stepX.set ((int) (x1 * 256.0f), (int) (x2 * 256.0f), n);
            stepY.set ((int) (y1 * 256.0f), (int) (y2 * 256.0f), n);
        };

        const auto nearest = [&] (SpanStepper& stepX, SpanStepper& stepY)
        {
            return framePixels[juce::jlimit (0, maxY, stepY.next() >> 8) * frameStride + juce::jlimit (0, maxX, stepX.next() >> 8)];
        };

        for (int y = 0; y < h; ++y)
        {
            // The renderer clips the frame's edge a 256th of a pixel inside the picture's right
            // side: each row is its first pixel, a span up to the last one, and the last pixel,
            // covered 254 / 256; each piece steps through the frame from its own start.
            SpanStepper stepX, stepY;
            span (0, y, 1, stepX, stepY);
            picked[0] = nearest (stepX, stepY);
            span (1, y, w - 2, stepX, stepY);

           #if MORVEL_WARP_AVX2
            if (avx2)
                pickSpanAvx2 (stepX, stepY, framePixels, frameStride, maxX, maxY, picked + 1, w - 2);
            else
           #endif
                for (int x = 1; x < w - 1; ++x)
                    picked[x] = nearest (stepX, stepY);

            span (w - 1, y, 1, stepX, stepY);
            const auto lastPicked = nearest (stepX, stepY);

            // The row as moved: the row below and the pixels to the right, where there are any;
            // the row's own pixels elsewhere (written in order, so each is read before it is).
            auto* out = row (y);
            const auto movedRows = y - moveY < h;
            const auto* moved = movedRows ? row (y - moveY) - moveX : out;
            const auto inMoved = juce::jmin (movedRows ? w + moveX : w, w - 1);
            const auto run = [&] (const std::uint32_t* under, int start, int end)
            {
               #if MORVEL_WARP_AVX2
                if (avx2)
                {
                    blendRunAvx2 (picked + start, under + start, out + start, end - start, fade);
                    return;
                }
               #endif
                blendRun (picked + start, under + start, out + start, end - start, fade);
            };

            run (moved, 0, inMoved);
            run (out, inMoved, w - 1);

            const auto last = w - 1;
            const auto under = movedRows && moveX == 0 ? moved[last] : out[last];
            out[last] = over (over (under, lastPicked, lastCoverage), fade);
        }
    }
}
