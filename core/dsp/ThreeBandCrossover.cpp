/*
 * Sends each sample through a tree of sections: the lower crossover divides it, then its high
 * branch is divided again at the upper frequency. Call prepare before setFrequencies, which
 * computes with the stored rate.
 */
#include "core/dsp/ThreeBandCrossover.h"

#include "core/dsp/CrossoverFrequencies.h"

void ThreeBandCrossover::prepare (double sampleRate) noexcept
{
    for (auto& s : sections)
        s.coefficients.sampleRate = sampleRate;

    reset();
}

void ThreeBandCrossover::setFrequencies (float lo, float hi) noexcept
{
    const auto x = CrossoverFrequencies::from (lo, hi);

    auto lower = sections[0].coefficients, upper = lower;
    lower.update (x.lo, SvfCoefficients::butterworthQ, 0.0f);
    upper.update (x.hi, SvfCoefficients::butterworthQ, 0.0f);

    for (int i = 0; i < 3; ++i)
    {
        sections[(size_t) i].coefficients = lower;
        sections[(size_t) i + 3].coefficients = upper;
    }

    // The low band's all-pass has to move with the upper crossover, or the bands' phases would
    // part.
    sections[6].coefficients = upper;
}

void ThreeBandCrossover::reset() noexcept
{
    for (auto& s : sections)
        s.reset();
}

void ThreeBandCrossover::split (int c, const float* input, float* low, float* mid, float* high, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // The input sample is read before any band is written, so an output may share its memory.
        const auto lower = sections[0].process (c, input[i]);
        low[i] = sections[6].allPass (c, sections[1].process (c, lower.lp).lp);

        const auto above = sections[2].process (c, lower.hp).hp;
        const auto upper = sections[3].process (c, above);
        mid[i] = sections[4].process (c, upper.lp).lp;
        high[i] = sections[5].process (c, upper.hp).hp;
    }
}
