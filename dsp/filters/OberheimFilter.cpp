#include "dsp/filters/OberheimFilter.h"

#include "dsp/filters/FastTanh.h"
#include "dsp/filters/FilterMath.h"

#include <complex>

OberheimFilter::OberheimFilter()
    : tables (FilterTables::get())
{
    setFilterMode (filterMode);
}

void OberheimFilter::rateChanged()
{
    updateCoefficients();      // the knobs stay; their coefficients follow the new rate
    reset();
}

void OberheimFilter::reset()
{
    bandState.fill (0.0);
    lowState.fill (0.0);
}

//==============================================================================
void OberheimFilter::setFilterMode (int mode) noexcept
{
    filterMode = mode;
    applyCascadeModeTable (mode);

    // Its peak mode mixes low-pass minus twice the band-pass plus high-pass of every stage.
    if (mode == FilterModes::peak)
        mixWeights = { 0.0, 1.0, -2.0, 1.0, 0.0, 0.0, 0.0 };

    updateOutputWeights (true);
}

void OberheimFilter::setParameters (float newCutoff, float newResonance, float drive, float slope) noexcept
{
    cutoff = newCutoff;
    resonance = newResonance;
    shelfGainDb = newResonance;
    driveGain = juce::jlimit (1.0f, 20.0f, 1.0f + 9.0f * drive / 100.0f);
    stageCount = juce::jlimit (1.0f, (float) maxStages, slope / 12.0f);
    updateCoefficients();
}

void OberheimFilter::updateCoefficients() noexcept
{
    if (sampleRate <= 0.0)
        return;

    const auto rate = (float) sampleRate;
    g = juce::jmin (FilterMath::warp (juce::jlimit (20.0f, 0.48f * rate, cutoff) / rate), 0.97f);
    gg = (double) g * (double) g;

    if (resonance != dampedResonance || stageCount != dampedCount)
        updateDamping();

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        newtonSlope[i] = (double) stageDamping[i] * (double) g;
        linearScale[i] = 1.0 / (newtonSlope[i] + 1.0 + gg);
    }

    updateOutputWeights (false);
}

void OberheimFilter::updateDamping() noexcept
{
    dampedResonance = resonance;
    dampedCount = stageCount;

    const auto totalQ = std::pow (10.0f, 1.2f * juce::jlimit (0.0f, 10.0f, resonance) / 10.0f);
    const auto row = juce::jlimit (0, maxStages - 1, (int) stageCount - 1);
    const auto e = (totalQ / 0.70710677f - 0.1f) / 19.9f;
    const auto column = e < 0.0f ? 0 : juce::jlimit (0, FilterTables::qRootColumns - 1, (int) (juce::jmin (e, 1.0f) * 255.0f + 0.5f));
    stageQ = tables.qRoot (row, column);

    const auto previouslyRunning = runningStages;
    const auto n = juce::jmin ((int) std::ceil (stageCount), (int) maxStages);
    runningStages = n;

    for (int i = 0; i < maxStages; ++i)
    {
        // The cosine of the Butterworth pole angle, from its series.
        const auto a = (2.0f * (float) i + 1.0f) * juce::MathConstants<float>::pi / (4.0f * (float) n);
        const auto a2 = a * a;
        const auto cs = 1.0f - a2 / 2.0f + a2 * a2 / 24.0f - a2 * a2 * a2 / 720.0f;
        stageDamping[(size_t) i] = juce::jmax (2.0f * cs / stageQ, 0.04f);
        stageAmount[(size_t) i] = juce::jlimit (0.0f, 1.0f, stageCount - (float) i);
    }

    // Stages with a blend of 0 are not run; one that joins starts from rest.
    for (auto i = (size_t) previouslyRunning; i < (size_t) runningStages; ++i)
    {
        bandState[i] = 0.0;
        lowState[i] = 0.0;
    }
}

void OberheimFilter::updateOutputWeights (bool modeChanged) noexcept
{
    if (! modeChanged && shelfGainDb == weightedGainDb && stageCount == weightedCount && driveGain == weightedDrive)
        return;

    weightedGainDb = shelfGainDb;
    weightedCount = stageCount;
    weightedDrive = driveGain;

    // One boost and one drive makeup for all stages, folded into the four output weights.
    const auto boost = std::pow (10.0, (double) shelfGainDb / (20.0 * (double) stageCount)) - 1.0;
    const auto makeup = 1.0 + 0.15 * ((double) driveGain - 1.0);

    lowOut = makeup * (mixWeights[lowPassWeight] + boost * mixWeights[lowShelfWeight]);
    bandOut = makeup * (mixWeights[bandPassWeight] + boost * mixWeights[peakWeight]);
    highOut = makeup * (mixWeights[highPassWeight] + boost * mixWeights[highShelfWeight]);
    directOut = makeup * mixWeights[directWeight];
}

//==============================================================================
double OberheimFilter::solveStage (size_t i, double in) const noexcept
{
    // Solves (g^2 + 1) u - in + m + tanh ((u g + band) d) = 0 for the stage's high-pass u, by at
    // most four bracketed Newton steps from the solution with the tanh taken as linear (exact for
    // small signals, so most samples converge in one or two steps).
    const auto band = bandState[i];
    const auto m = band * (double) g + lowState[i];
    const auto d = (double) stageDamping[i];
    const auto estimate = (in - m - band * d) * linearScale[i];

    auto lower = estimate - 2.0, upper = estimate + 2.0;
    auto u = estimate;

    for (int step = 0; step < 4; ++step)
    {
        // With tanh = p / q (q > 0), the residual b = B / q and the derivative
        // 1 + g^2 + d g (1 - tanh^2) = D / q^2, so the step b / derivative is B q / D: one divide.
        const auto [p, q] = FilterMath::fastTanhFraction ((u * (double) g + band) * d);
        const auto residual = ((gg + 1.0) * u - in + m) * q + p;

        if (residual > 0.0)
            upper = u;
        else
            lower = u;

        // The derivative is at least 1 (d > 0), so it never needs guarding against zero.
        const auto derivative = (q * q - p * p) * newtonSlope[i] + (gg + 1.0) * q * q;
        const auto change = juce::jlimit (-0.25, 0.25, residual * q / derivative);
        u -= change;

        // Only a step that leaves the bracket is bisected instead: one that ends on its edge
        // (a step below the rounding of u) stays, or u would jump by up to half the bracket.
        if (u < lower || u > upper)
            u = 0.5 * (lower + upper);
        else if (std::abs (change) < convergedStep)
            break;
    }

    return std::isfinite (u) ? u : estimate;
}

float OberheimFilter::processSample (float input) noexcept
{
    auto v = (double) input;

    for (size_t i = 0; i < (size_t) runningStages; ++i)
    {
        const auto in = (double) FilterMath::softClip (driveGain * (float) v) * 0.75;
        const auto u = solveStage (i, in);
        const auto bp = u * (double) g + bandState[i];
        const auto lp = bp * (double) g + lowState[i];
        bandState[i] = (2.0 * bp - bandState[i]) * stateLeak;
        lowState[i] = (2.0 * lp - lowState[i]) * stateLeak;

        const auto y = lowOut * lp + directOut * v + bandOut * bp + highOut * u;
        const auto amount = (double) stageAmount[i];
        v = amount * y + (1.0 - amount) * v;
    }

    // Checked after the conversion: a value beyond the float range is not finite either.
    if (const auto out = (float) v; std::isfinite (out))
        return out;

    // A non-finite state would silence every later sample: start again from rest.
    reset();
    return 0.0f;
}

//==============================================================================
float OberheimFilter::getMagnitudeForFrequency (float frequency, float rate) const
{
    const auto w = FilterMath::displayFrequencyRatio (frequency, cutoff, rate);

    if (w < 0.0)
        return 1.0f;

    const auto m = 1.0 - w * w;
    double product = 1.0;

    for (size_t i = 0; i < (size_t) runningStages; ++i)
    {
        const auto r = w * (double) stageDamping[i];
        const auto den = r * r + m * m;

        if (den < 1e-10)
            continue;

        const std::complex<double> lp (-r / den, m / den);
        const std::complex<double> hp (r * w * w / den, -w * w * m / den);
        const std::complex<double> bp (m * w / den, r * w / den);
        std::complex<double> h;

        switch (filterMode)
        {
            case FilterModes::highPass:   h = hp; break;
            case FilterModes::bandPass:   h = bp; break;
            case FilterModes::notch:      h = lp + hp; break;
            case FilterModes::peak:       h = lp - 2.0 * bp + hp; break;
            default:                      h = lp; break;
        }

        product *= std::abs (h);
    }

    return std::isfinite (product) ? (float) product : 0.0f;
}
