#pragma once

#include "core/dsp/SvfCoefficients.h"

/** One stereo topology-preserving state-variable section: its coefficients and the two integrator
    states of channels 0 and 1. A step gives the low-pass and high-pass outputs (and the band-pass
    one the all-pass is made from). Two sections with Q 0.70710677 in series form a fourth-order
    Linkwitz-Riley low-pass (lp of lp) or high-pass (hp of hp); their sum is the all-pass that
    allPass() gives from one section, which is how crossovers keep parallel branches in phase.

    Threads: a plain value, owned and run by one thread (the audio thread of its processor).
*/
struct BandSplitSection
{
    struct Outputs
    {
        float lp, bp, hp;
    };

    SvfCoefficients coefficients;
    float s1[2] { 0.0f, 0.0f };
    float s2[2] { 0.0f, 0.0f };

    /** One sample of channel 0 or 1. */
    Outputs process (int channel, float x) noexcept
    {
        const auto g = coefficients.g;
        const auto twoR = 2.0f * coefficients.R;
        const auto den = twoR * g + 1.0f + g * g;

        auto& z1 = s1[channel];
        auto& z2 = s2[channel];

        const auto hp = (x - (twoR + g) * z1 - z2) / den;
        const auto bp = g * hp + z1;
        z1 = bp + g * hp;
        const auto lp = g * bp + z2;
        z2 = lp + g * bp;

        return { lp, bp, hp };
    }

    /** One sample of the second-order all-pass at the section's frequency and Q: lp - 2R bp + hp. */
    float allPass (int channel, float x) noexcept
    {
        const auto out = process (channel, x);
        return x - 4.0f * coefficients.R * out.bp;
    }

    void reset() noexcept
    {
        s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
    }
};
