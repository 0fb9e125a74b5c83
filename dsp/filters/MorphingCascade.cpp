#include "dsp/filters/MorphingCascade.h"

#include "dsp/filters/FilterMath.h"

#include <complex>

MorphingCascade::MorphingCascade()
    : tables (FilterTables::get())
{
}

void MorphingCascade::rateChanged()
{
    setFilterMode (filterMode);
    reset();
}

void MorphingCascade::setFilterMode (int mode) noexcept
{
    filterMode = mode;

    // The mode changes how the knobs are read and what the stages output, so the structure is
    // rebuilt now rather than at the next control tick: the change is heard at once even when
    // no knob moves afterwards.
    readKnobs();
    mixWeights = morphWeights (filterMode, morphPosition);
    updateSecondaryCoefficients();
    updateCoefficients();
}

void MorphingCascade::setParameters (float newCutoff, float second, float third, float fourth) noexcept
{
    knob = { newCutoff, second, third, fourth };
    readKnobs();
    mixWeights = morphWeights (filterMode, morphPosition);

    if (controlCounter == 0)
        updateSecondaryCoefficients();

    updateCoefficients();

    if (++controlCounter >= controlInterval)
        controlCounter = 0;
}

//==============================================================================
std::array<double, FilterTopology::numMixWeights> MorphingCascade::morphWeights (int mode, float position) noexcept
{
    std::array<double, numMixWeights> w {};
    const auto f = (double) juce::jlimit (0.0f, 1.0f, position);

    switch (mode)
    {
        case FilterModes::highPass:   w[highPassWeight] = 1.0; break;
        case FilterModes::bandPass:   w[bandPassWeight] = 1.0; break;
        case FilterModes::notch:      w[lowPassWeight] = 1.0; w[highPassWeight] = 1.0; break;
        case FilterModes::lowShelf:   w[directWeight] = 1.0; w[lowShelfWeight] = 1.0; break;
        case FilterModes::highShelf:  w[directWeight] = 1.0; w[highShelfWeight] = 1.0; break;
        case FilterModes::peak:       w[directWeight] = 1.0; w[peakWeight] = 1.0; break;

        case FilterModes::lpBpHp:
        {
            // cos^2 (f pi / 2) from a short Taylor series of the cosine.
            const auto h = juce::square (f * juce::MathConstants<double>::halfPi);
            const auto c = 1.0 - h / 2.0 + h * h / 24.0 - h * h * h / 720.0;
            const auto cc = c * c;
            w[lowPassWeight] = cc;
            w[bandPassWeight] = 4.0 * cc * (1.0 - cc);
            w[highPassWeight] = 1.0 - cc;
            break;
        }

        case FilterModes::lpNotchHp:
            w[lowPassWeight] = std::min (2.0 * f, 1.0);
            w[highPassWeight] = std::min (2.0 * (1.0 - f), 1.0);
            break;

        case FilterModes::lsPeakHs:
            w[directWeight] = 1.0;

            if (f < 0.5)
            {
                w[lowShelfWeight] = 1.0 - 2.0 * f;
                w[peakWeight] = 2.0 * f;
            }
            else
            {
                const auto h = (f - 0.5) * 2.0;
                w[peakWeight] = 1.0 - h;
                w[highShelfWeight] = h;
            }
            break;

        default:                      w[lowPassWeight] = 1.0; break;
    }

    return w;
}

double MorphingCascade::lowWeight() const noexcept
{
    return mixWeights[lowPassWeight] + ((double) stageAux[0] - 1.0) * mixWeights[lowShelfWeight];
}

double MorphingCascade::bandWeight() const noexcept
{
    return mixWeights[bandPassWeight] + ((double) stageAux[0] - 1.0) * mixWeights[peakWeight];
}

double MorphingCascade::highWeight() const noexcept
{
    return mixWeights[highPassWeight] + ((double) stageAux[0] - 1.0) * mixWeights[highShelfWeight];
}

//==============================================================================
void MorphingCascade::updateSecondaryCoefficients() noexcept
{
    // The count is bounded by the cascade's length before any table read: a slope beyond the
    // knob's range means eight stages.
    const auto a = juce::jlimit (0.001f, (float) maxStages, stages);
    invStages = 1.0f / a;
    const auto b = (int) a;
    const auto frac = a - (float) b;
    activeStages = frac > 0.001f ? juce::jmin (b + 1, maxStages) : juce::jmax (b, 1);

    fadeStagesFrom (activeStages);

    const auto boost = std::pow (10.0f, shelfGainDb / (20.0f * a));

    for (int j = 0; j < maxStages; ++j)
    {
        const auto i = (size_t) j;
        stageAux[i] = boost;
        stageAmount[i] = j < b ? 1.0f : (j == b ? frac : 0.0f);
        stageQ[i] = tables.interpolatedButterworthQ (a, j);
    }

    structureChanged();
}

float MorphingCascade::resonanceGain() noexcept
{
    // The power runs only when the resonance or the stage count moved.
    if (resonance != appliedResonance || invStages != appliedInvStages)
    {
        appliedResonance = resonance;
        appliedInvStages = invStages;
        appliedGain = std::pow (10.0f, (1.2f * resonance / 10.0f + 0.150515f) * invStages);
    }

    return appliedGain;
}

void MorphingCascade::updateCoefficients() noexcept
{
    if (sampleRate <= 0.0)
        return;

    const auto rate = (float) sampleRate;
    const auto g = FilterMath::warp (juce::jlimit (20.0f, 0.49f * rate, cutoff) / rate);
    const auto shelf = FilterModes::isShelfMode (filterMode);
    const auto e = shelf ? 1.0f : resonanceGain();
    const auto shelfDamping = juce::jmax (0.707f - 0.04f * resonance, 0.3f);

    // The sounding stages: a stage that comes back is recomputed by the tick that brings it.
    for (size_t j = 0; j < (size_t) activeStages; ++j)
    {
        const auto r = shelf ? shelfDamping : juce::jmax (0.5f / (e * stageQ[j]), 0.05f);
        stageG[j] = g;
        stageR[j] = r;
        stageK[j] = 2.0f * r + g;
        stageNorm[j] = 1.0f / ((2.0f * r + g) * g + 1.0f);
    }

    coefficientsChanged();
}

//==============================================================================
float MorphingCascade::getMagnitudeForFrequency (float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    // Each stage is direct + (low + band s + high s^2) / (s^2 + 2 R s + 1) on the prototype's
    // frequency axis, blended with its input by its amount, exactly as the audio path mixes it.
    const auto probe = std::tan (juce::MathConstants<double>::pi * juce::jlimit (20.0, 0.499 * rate, (double) frequency) / rate);
    const auto g = (double) FilterMath::warp (juce::jlimit (20.0f, 0.49f * rate, cutoff) / rate);
    const auto m = probe / g;
    const auto direct = mixWeights[directWeight];
    double product = 1.0;

    for (size_t j = 0; j < (size_t) maxStages; ++j)
    {
        const auto p = (double) stageAmount[j];

        if (p < 0.001)
            continue;

        const auto r = (double) stageR[j];
        const std::complex<double> denominator (1.0 - m * m, 2.0 * r * m);

        if (std::abs (denominator) < 1e-10)
            return (float) product;

        const auto w = stageOutputWeights ((int) j);
        const std::complex<double> numerator (w.low - w.high * m * m, w.band * m);
        const auto stage = direct + numerator / denominator;
        product *= std::abs (1.0 + p * (stage - 1.0));
    }

    return (float) product;
}
