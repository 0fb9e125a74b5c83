#pragma once

#include <cstdint>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define MORVEL_CUBIC_READER_SSE2 1
#else
 #define MORVEL_CUBIC_READER_SSE2 0
#endif

/** Reads a run of samples from one frame with the four-point cubic, the read phase (32.32 fixed
    point in frame samples) advancing by a fixed step: the inner loop of an oscillator whose table
    position holds still for the block.

    Four samples are computed at once (SSE2 where the machine has it, plain C++ elsewhere); the
    arithmetic is the scalar cubic's, operation for operation, so both give the same samples bit
    for bit. Where the four samples' points all lie inside the frame (everywhere but next to its
    ends) each sample's four points are loaded as one row and the rows turned into columns; where
    the four samples also lie between the same two frame points (a slow run: a low-frequency
    wave) the cubic's terms of those points are worked out once and kept for as long as the run
    stays between them, and each sample costs only the polynomial.

    Each sample y is scaled by a gain and then either stored (`readInto`: y * gain, plus a
    constant after the gain if one is given) or added into a stereo pair with fixed weights
    (`readAddingInto`: left += (y * gain) * leftWeight, right likewise).

    Real-time safe: no allocation, no locks.
*/
class CubicFrameReader
{
public:
    /** What a run leaves behind: the phase after its last sample, the last wave value before the
        gain, and the last two gained samples (for a caller that keeps a voice's tail).
    */
    struct RunEnd
    {
        std::uint64_t phase;
        float lastWave;
        float lastTwo[2];
    };

    /** frameMask is the frame's length less one; the length is a power of two. */
    CubicFrameReader (const float* frameToRead, int frameMask) noexcept
        : frame (frameToRead), mask (frameMask),
          wrapMask (((std::uint64_t) (unsigned) frameMask << 32) | 0xffffffffu) {}

    /** One sample, as the runs compute it. */
    float at (std::uint64_t phase) const noexcept
    {
        const auto i = index (phase);
        return cubic (frame[(i - 1) & mask], frame[i], frame[(i + 1) & mask], frame[(i + 2) & mask], fractionOf (phase));
    }

    /** out[0..length) = gain * wave. length >= 1. */
    RunEnd readInto (std::uint64_t phase, std::uint64_t step, float gain, float* out, int length) const noexcept
    {
        return run (phase, step, gain, length, [out] (int i, float s) { out[i] = s; },
                    [out] (int i, Quad s) { store (out + i, s); });
    }

    /** out[0..length) = gain * wave + offset: the same samples as readInto followed by adding
        offset to each, in one pass. length >= 1.
    */
    RunEnd readInto (std::uint64_t phase, std::uint64_t step, float gain, float offset, float* out, int length) const noexcept
    {
        const auto o = splat (offset);

        return run (phase, step, gain, length, [=] (int i, float s) { out[i] = s + offset; },
                    [=] (int i, Quad s) { store (out + i, add (s, o)); });
    }

    /** The last sample readInto (phase, step, gain, offset, out, length) writes, bit for bit,
        without the run before it: every sample of a run is read at its own phase, phase + i * step
        in 32.32, so the last one needs no other. For a caller that reads only where a run ends.
        length >= 1.
    */
    float lastOfRun (std::uint64_t phase, std::uint64_t step, float gain, float offset, int length) const noexcept
    {
        const auto s = at (phase + (std::uint64_t) (length - 1) * step) * gain;
        return s + offset;
    }

    /** left[0..length) += gain * wave * leftWeight, right likewise. length >= 1. */
    RunEnd readAddingInto (std::uint64_t phase, std::uint64_t step, float gain, float leftWeight, float rightWeight,
                           float* left, float* right, int length) const noexcept
    {
        const auto lw = splat (leftWeight), rw = splat (rightWeight);

        return run (phase, step, gain, length,
                    [=] (int i, float s) { left[i] += s * leftWeight; right[i] += s * rightWeight; },
                    [=] (int i, Quad s)
                    {
                        store (left + i, add (load (left + i), mul (s, lw)));
                        store (right + i, add (load (right + i), mul (s, rw)));
                    });
    }

    /** The cubic's t at a 32.32 phase: the top 24 bits of the fraction, which a float holds
        exactly (the bits below, under 2^-24 of a sample, are dropped). Vector paths convert the
        same bits with one instruction.
    */
    static float fractionOf (std::uint64_t phase) noexcept
    {
        return (float) ((std::uint32_t) phase >> 8) * (1.0f / 16777216.0f);
    }

    /** The four-point (Catmull-Rom) cubic between b and c at t, its coefficients in the fewest
        operations: c1 = (c - a) / 2, c3 = 3/2 (b - c) + (d - a) / 2, c2 = a - b + c1 - c3.
    */
    static float cubic (float a, float b, float c, float d, float t) noexcept
    {
        const auto c1 = (c - a) * 0.5f;
        const auto c3 = (b - c) * 1.5f + (d - a) * 0.5f;
        const auto c2 = (a - b) + c1 - c3;
        return b + t * (c1 + t * (c2 + t * c3));
    }

private:
   #if MORVEL_CUBIC_READER_SSE2
    using Quad = __m128;
    static Quad splat (float x) noexcept                     { return _mm_set1_ps (x); }
    static Quad load (const float* p) noexcept               { return _mm_loadu_ps (p); }
    static void store (float* p, Quad x) noexcept            { _mm_storeu_ps (p, x); }
    static Quad add (Quad x, Quad y) noexcept                { return _mm_add_ps (x, y); }
    static Quad sub (Quad x, Quad y) noexcept                { return _mm_sub_ps (x, y); }
    static Quad mul (Quad x, Quad y) noexcept                { return _mm_mul_ps (x, y); }
   #else
    struct Quad { float v[4]; };
    static Quad splat (float x) noexcept                     { return { { x, x, x, x } }; }
    static Quad load (const float* p) noexcept               { return { { p[0], p[1], p[2], p[3] } }; }
    static void store (float* p, Quad x) noexcept            { for (int k = 0; k < 4; ++k) p[k] = x.v[k]; }
    static Quad add (Quad x, Quad y) noexcept                { for (int k = 0; k < 4; ++k) x.v[k] += y.v[k]; return x; }
    static Quad sub (Quad x, Quad y) noexcept                { for (int k = 0; k < 4; ++k) x.v[k] -= y.v[k]; return x; }
    static Quad mul (Quad x, Quad y) noexcept                { for (int k = 0; k < 4; ++k) x.v[k] *= y.v[k]; return x; }
   #endif

    int index (std::uint64_t phase) const noexcept           { return (int) ((phase >> 32) & (std::uint64_t) mask); }

    /** Where four samples starting at a phase read: the phase within one frame's length (the
        same index and fraction bits) and the first and last sample's indices, which rise from
        the one to the other unless the four pass the frame's end.
    */
    struct Span
    {
        Span (std::uint64_t phase, std::uint64_t step, std::uint64_t wrapMask) noexcept
            : first (phase & wrapMask), firstIndex (first >> 32), lastIndex ((first + 3 * step) >> 32) {}

        /** Every point of the four samples lies inside the frame, none across its end. */
        bool inside (int mask) const noexcept       { return firstIndex >= 1 && lastIndex + 2 <= (std::uint64_t) mask; }

        /** The four samples lie between the same two frame points. */
        bool oneInterval() const noexcept           { return firstIndex == lastIndex; }

        std::uint64_t first, firstIndex, lastIndex;
    };

    /** The scalar cubic's terms: b + t (c1 + t (c2 + t c3)). */
    struct Terms
    {
        Quad b, c1, c2, c3;
    };

    static Terms termsOf (Quad a, Quad b, Quad c, Quad d) noexcept
    {
        const auto half = splat (0.5f);
        const auto c1 = mul (sub (c, a), half);
        const auto c3 = add (mul (sub (b, c), splat (1.5f)), mul (sub (d, a), half));
        const auto c2 = sub (add (sub (a, b), c1), c3);
        return { b, c1, c2, c3 };
    }

    static Quad evaluate (const Terms& k, Quad t) noexcept
    {
        return add (k.b, mul (t, add (k.c1, mul (t, add (k.c2, mul (t, k.c3))))));
    }

    /** The terms of the points around index (inside the frame) in every lane. */
    Terms termsAround (std::uint64_t index) const noexcept
    {
        const auto* p = frame + index - 1;
        return termsOf (splat (p[0]), splat (p[1]), splat (p[2]), splat (p[3]));
    }

   #if MORVEL_CUBIC_READER_SSE2
    /** The fractions of four samples at a time as fractionOf gives them, from the phases' low 32
        bits, which advance modulo 2^32 whatever carries into the indices.
    */
    class Fractions
    {
    public:
        Fractions (std::uint64_t phase, std::uint64_t step) noexcept
            : lows (_mm_setr_epi32 ((int) (std::uint32_t) phase, (int) (std::uint32_t) (phase + step),
                                    (int) (std::uint32_t) (phase + 2 * step), (int) (std::uint32_t) (phase + 3 * step))),
              advance (_mm_set1_epi32 ((int) (std::uint32_t) (4 * step))) {}

        /** The next four samples' fractions. */
        Quad next() noexcept
        {
            const auto t = _mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (lows, 8)), _mm_set1_ps (1.0f / 16777216.0f));
            lows = _mm_add_epi32 (lows, advance);
            return t;
        }

    private:
        __m128i lows, advance;
    };

    /** Four samples' points a, b, c, d, all of them inside the frame (see Span): each sample's
        four points loaded as a row, the rows transposed into columns.
    */
    void rowsInside (const Span& span, std::uint64_t step, Quad& a, Quad& b, Quad& c, Quad& d) const noexcept
    {
        a = _mm_loadu_ps (frame + span.firstIndex - 1);
        b = _mm_loadu_ps (frame + ((span.first + step) >> 32) - 1);
        c = _mm_loadu_ps (frame + ((span.first + 2 * step) >> 32) - 1);
        d = _mm_loadu_ps (frame + span.lastIndex - 1);
        _MM_TRANSPOSE4_PS (a, b, c, d);
    }
   #else
    class Fractions
    {
    public:
        Fractions (std::uint64_t firstPhase, std::uint64_t phaseStep) noexcept : phase (firstPhase), step (phaseStep) {}

        Quad next() noexcept
        {
            Quad t;

            for (int k = 0; k < 4; ++k)
                t.v[k] = fractionOf (phase + (std::uint64_t) k * step);

            phase += 4 * step;
            return t;
        }

    private:
        std::uint64_t phase, step;
    };

    void rowsInside (const Span& span, std::uint64_t step, Quad& a, Quad& b, Quad& c, Quad& d) const noexcept
    {
        pointsWrapped (span.first, step, a, b, c, d);
    }
   #endif

    /** Four samples' points a, b, c, d, each wrapped through the mask on its own. */
    void pointsWrapped (std::uint64_t phase, std::uint64_t step, Quad& a, Quad& b, Quad& c, Quad& d) const noexcept
    {
        alignas (16) float pa[4], pb[4], pc[4], pd[4];

        for (int k = 0; k < 4; ++k)
        {
            const auto n = index (phase + (std::uint64_t) k * step);
            pa[k] = frame[(n - 1) & mask];
            pb[k] = frame[n];
            pc[k] = frame[(n + 1) & mask];
            pd[k] = frame[(n + 2) & mask];
        }

        a = load (pa);
        b = load (pb);
        c = load (pc);
        d = load (pd);
    }

    /** The cubic of four samples at once, in the scalar cubic's order of operations. */
    static Quad cubic (Quad a, Quad b, Quad c, Quad d, Quad t) noexcept
    {
        return evaluate (termsOf (a, b, c, d), t);
    }

    template <typename One, typename Four>
    RunEnd run (std::uint64_t phase, std::uint64_t step, float gain, int length, One&& one, Four&& four) const noexcept
    {
        RunEnd end {};
        const auto g = splat (gain);
        int i = 0;

        // The run's last two wave values (before the gain), kept as they are computed, so the
        // end of a run costs no second read.
        float previousWave = 0.0f, lastWave = 0.0f;
        Quad lastQuad = splat (0.0f);

        Fractions fractions (phase, step);

        // The terms of the interval a slow run reads, while it stays there.
        Terms held {};
        std::uint64_t heldIndex = 0;        // no interval inside the frame starts at 0

        for (; i + 4 <= length; i += 4)
        {
            const auto t = fractions.next();
            const Span span (phase, step, wrapMask);

            if (span.inside (mask) && span.oneInterval())
            {
                if (span.firstIndex != heldIndex)
                {
                    held = termsAround (span.firstIndex);
                    heldIndex = span.firstIndex;
                }

                lastQuad = evaluate (held, t);
            }
            else
            {
                Quad a, b, c, d;

                if (span.inside (mask))
                    rowsInside (span, step, a, b, c, d);
                else
                    pointsWrapped (phase, step, a, b, c, d);

                lastQuad = cubic (a, b, c, d, t);
            }

            four (i, mul (lastQuad, g));
            phase += 4 * step;
        }

        if (i > 0)
        {
            alignas (16) float q[4];
            store (q, lastQuad);
            previousWave = q[2];
            lastWave = q[3];
        }

        for (; i < length; ++i)
        {
            previousWave = lastWave;
            lastWave = at (phase);
            one (i, lastWave * gain);
            phase += step;
        }

        // A run of one sample has no earlier sample of its own: that one is read again.
        if (length < 2)
            previousWave = at (phase - 2 * step);

        end.phase = phase;
        end.lastWave = lastWave;
        end.lastTwo[0] = previousWave * gain;
        end.lastTwo[1] = lastWave * gain;
        return end;
    }

    const float* frame;
    int mask;
    std::uint64_t wrapMask;     // the bits of a 32.32 phase below one frame's length
};
