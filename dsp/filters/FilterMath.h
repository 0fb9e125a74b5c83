#pragma once

#include <cmath>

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

    /** softClip held flat beyond its maximum (0.8387 at +-1.4899): a monotone saturator, so a
        hard-driven input clips instead of folding back towards silence.
    */
    inline float boundedSoftClip (float a) noexcept
    {
        constexpr float knee = 1.4899f;
        return softClip (a < -knee ? -knee : (a > knee ? knee : a));
    }

    /** The analog frequency ratio tan (pi f / rate) / tan (pi fc / rate) at which the response
        displays evaluate their prototypes, with the cutoff fc limited to 20 Hz .. 0.48 x rate.
        -1 when there is none to draw (a rate of 0 or less, or a cutoff too low to resolve): the
        display then shows unity.
    */
    inline double displayFrequencyRatio (float frequency, float cutoff, float rate) noexcept
    {
        if (rate <= 0.0f)
            return -1.0;

        constexpr auto pi = 3.141592653589793;
        const auto limitedCutoff = cutoff < 20.0f ? 20.0f : (cutoff > 0.48f * rate ? 0.48f * rate : cutoff);
        const auto t = std::tan (pi * (double) limitedCutoff / (double) rate);

        if (t < 0.001)
            return -1.0;

        return std::tan (pi * (double) frequency / (double) rate) / t;
    }
}
