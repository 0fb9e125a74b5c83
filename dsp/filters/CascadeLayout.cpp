/*
 * Turns the slope and second knobs into the numbers a cascade of sections runs on. readKnobs sets
 * the fractional count and boost, build then derives the per-section values from that count, and
 * sectionGain needs both to have run, in that order.
 */
#include "dsp/filters/CascadeLayout.h"

#include <algorithm>
#include <cmath>

void CascadeLayout::readKnobs (float slopeKnob, float secondKnob, int mode) noexcept
{
    // An exact division: 24 dB must give two whole sections, not 1.9999999 (the resonance's
    // root is taken over the whole count).
    stages = slopeKnob / 12.0f;
    // Cleared first, so that outside the shelf modes sectionGain comes out as exactly 1.
    shelfGainDb = 0.0f;

    if (! FilterModes::isShelfMode (mode))
        return;

    shelfGainDb = secondKnob;

    if (mode == FilterModes::peak)
    {
        // Slope 12..96 dB gives the peak quality 0.707..10; outside that range it stays there.
        peakQ = (std::clamp (stages, 1.0f, 8.0f) - 1.0f) / 7.0f * 9.293f + 0.707f;
        stages = 1.0f;
    }
    else
    {
        // 12 dB gives 7.125 sections, 24 dB gives 6.25 and 96 dB gives 1.
        stages = (1.0f - stages / 8.0f) * 7.0f + 1.0f;
    }
}

void CascadeLayout::build (const FilterTables& tables) noexcept
{
    // The lower bound keeps the reciprocal finite, the upper one keeps the table row within
    // maxSections.
    const auto a = std::clamp (stages, 0.001f, (float) maxSections);
    invStages = 1.0f / a;
    const auto n = (int) a;
    const auto frac = a - (float) n;
    const auto upper = std::min (n + 1, maxSections);

    wholeStages = n;
    activeStages = frac > 0.001f ? upper : std::max (n, 1);

    for (int i = 0; i < maxSections; ++i)
    {
        amount[(size_t) i] = std::clamp (a - (float) i, 0.0f, 1.0f);
        // A count of 2.5 runs three sections with amounts 1, 1 and 0.5; the first two average the
        // qualities of rows 2 and 3, the third takes row 3's.
        butterworthQ[(size_t) i] = i < n ? (1.0f - frac) * tables.butterworthQ (n, i) + frac * tables.butterworthQ (upper, i)
                                         : tables.butterworthQ (upper, i);
    }
}

float CascadeLayout::sectionGain() const noexcept
{
    return std::pow (10.0f, shelfGainDb * 0.05f * invStages);
}

float CascadeLayout::boostedPeakQ() const noexcept
{
    return peakQ * std::pow (10.0f, shelfGainDb / 40.0f);
}

double CascadeLayout::sectionMagnitude (double h, double damping, double flag, double lowWeight,
                                        double scaledBandWeight, double highWeight, double amount) noexcept
{
    const std::complex<double> denominator (1.0 - h * h, 2.0 * damping * h);

    // An undamped section at h = 1 would divide by zero, so it counts as unity gain.
    if (std::abs (denominator) < 1e-10)
        return 1.0;

    const std::complex<double> numerator (lowWeight - highWeight * h * h, scaledBandWeight * h);
    const auto section = flag + numerator / denominator;
    // Blended as complex values before the magnitude is taken, so the section's phase against its
    // input counts.
    return std::abs (1.0 + amount * (section - 1.0));
}

ParamDescriptor CascadeLayout::slopeKnob() noexcept
{
    return { "Slope", 12.0f, 96.0f, 12.0f, -1.0f, "dB",
             "Slope\nControls the steepness of the filter roll-off. Higher values provide sharper attenuation." };
}

ParamDescriptor CascadeLayout::boostKnob() noexcept
{
    return { "Boost", -24.0f, 24.0f, 0.0f, 0.0f, "dB",
             "Boost/Cut\nShelving boost or cut at the cutoff frequency." };
}
