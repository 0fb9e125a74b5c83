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

    /** One trapezoidal state-variable section as the cascades run it: hp = (x - z2 - k z1) norm,
        bp = hp g + z1, lp = bp g + z2, and the section's output low lp + direct x + band bp +
        high hp blended into its input by amount.
    */
    struct Section
    {
        float g, k, norm, amount;
        float low, direct, band, high;
    };

    /** Filters one sample through a section; z1 and z2 are its states, the second leaking. */
    inline float processSection (const Section& s, float x, float& z1, float& z2, float leak) noexcept
    {
        const auto hp = (x - z2 - s.k * z1) * s.norm;
        const auto bp = hp * s.g + z1;
        z1 = 2.0f * bp - z1;
        const auto lp = bp * s.g + z2;
        z2 = (2.0f * lp - z2) * leak;

        const auto y = s.low * lp + s.direct * x + s.band * bp + s.high * hp;
        return x + (y - x) * s.amount;
    }

    /** Runs one section over a block in place, with the same arithmetic as processSection and
        the states kept in registers.
    */
    inline void runSection (const Section& s, float* samples, int numSamples, float& z1, float& z2, float leak) noexcept
    {
        auto a = z1, b = z2;

        for (int n = 0; n < numSamples; ++n)
            samples[n] = processSection (s, samples[n], a, b, leak);

        z1 = a;
        z2 = b;
    }
}
