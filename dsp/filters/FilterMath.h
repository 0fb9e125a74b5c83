#pragma once

/** Small formulas shared by the filter circuits. */
namespace FilterMath
{
    /** Frequency warp: a rational approximation of tan (pi x) for x = frequency / sample rate, cheap
        enough to compute per sample when a cutoff is modulated. Accurate to about 0.1 % up to a
        quarter of the sample rate.
    */
    inline float warp (float x) noexcept
    {
        constexpr float pi = 3.1415927f;
        return (1.0f - 0.721125f * x * x) * pi * x / (1.0f - 4.0f * x * x);
    }

    /** Soft clipper a (a^2 + 27) / (a^4 + 9 a^2 + 27): unity slope at 0, a maximum of about 0.839
        at a = 1.49, falling back towards 0 for large inputs.
    */
    inline float softClip (float a) noexcept
    {
        const auto a2 = a * a;
        return a * (a2 + 27.0f) / (a2 * a2 + 9.0f * a2 + 27.0f);
    }

    /** softClip held flat beyond its maximum (0.8387 at +-1.4899): a monotone saturator, so a
        hard-driven input clips instead of folding back towards silence.
    */
    inline float boundedSoftClip (float a) noexcept
    {
        constexpr float knee = 1.4899f;
        return softClip (a < -knee ? -knee : (a > knee ? knee : a));
    }
}
