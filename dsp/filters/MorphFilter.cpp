#include "dsp/filters/MorphFilter.h"

MorphFilter::MorphFilter()
{
    knobs[2] = { "Morph", 0.0f, 100.0f, 0.0f, -1.0f, "%",
                 "Morph\nBlends between filter modes. Low values lean toward LP, middle toward BP, high values toward HP." };
    knobs[3] = { "Slope", 12.0f, 96.0f, 12.0f, -1.0f, "dB",
                 "Slope\nControls the steepness of the filter roll-off. Higher values provide sharper attenuation." };
    shelfKnobs[1] = { "Boost", -24.0f, 24.0f, 0.0f, 0.0f, "dB",
                      "Boost/Cut\nShelving boost or cut at the cutoff frequency." };
    shelfKnobs[2] = { "Morph", 0.0f, 100.0f, 0.0f, -1.0f, "%",
                      "Morph\nBlends between shelving modes. Low values lean toward LS, middle toward Peak, high values toward HS." };

    setFilterMode (filterMode);
}

void MorphFilter::reset()
{
    s1.fill (0.0f);
    s2.fill (0.0f);
}

void MorphFilter::readKnobs() noexcept
{
    cutoff = knob[0];
    morphPosition = knob[2] * 0.01f;
    stages = knob[3] * 0.0833333f;

    if (FilterModes::isShelfMode (filterMode))
    {
        shelfGainDb = knob[1];
        // The percentage acts over its whole travel (damping 0.707..0.307).
        resonance = juce::jlimit (0.0f, 100.0f, knob[2]) * 0.1f;
    }
    else
    {
        shelfGainDb = 0.0f;
        resonance = knob[1];
    }
}

void MorphFilter::fadeStagesFrom (int firstSilentStage) noexcept
{
    for (size_t j = (size_t) juce::jmax (0, firstSilentStage); j < (size_t) maxStages; ++j)
    {
        s1[j] *= 0.5f;
        s2[j] *= 0.5f;
    }
}

void MorphFilter::structureChanged() noexcept
{
    const auto low = (float) lowWeight(), band = (float) bandWeight(), high = (float) highWeight();
    stageLowWeight.fill (low);
    stageBandWeight.fill (band);
    stageHighWeight.fill (high);
}

void MorphFilter::coefficientsChanged() noexcept
{
    for (size_t j = 0; j < (size_t) maxStages; ++j)
        stageScaledBandWeight[j] = 2.0f * stageR[j] * stageBandWeight[j];
}

MorphingCascade::StageWeights MorphFilter::stageOutputWeights (int stage) const noexcept
{
    const auto j = (size_t) juce::jlimit (0, maxStages - 1, stage);
    return { (double) stageLowWeight[j], (double) stageScaledBandWeight[j], (double) stageHighWeight[j] };
}

//==============================================================================
float MorphFilter::processSample (float x) noexcept
{
    const auto direct = (float) mixWeights[directWeight];

    for (size_t j = 0; j < (size_t) activeStages; ++j)
    {
        const auto g = stageG[j];
        const auto hp = (x - s2[j] - stageK[j] * s1[j]) * stageNorm[j];
        const auto bp = hp * g + s1[j];
        s1[j] = 2.0f * bp - s1[j];
        const auto lp = bp * g + s2[j];
        s2[j] = (2.0f * lp - s2[j]) * stateLeak;

        x += stageAmount[j] * (stageLowWeight[j] * lp + direct * x + stageScaledBandWeight[j] * bp + stageHighWeight[j] * hp - x);
    }

    if (std::isfinite (x))
        return x;

    // Without this the circuit would stay silent until its owner resets it.
    reset();
    return 0.0f;
}

void MorphFilter::processBlock (float* samples, int numSamples) noexcept
{
    // Stage by stage over the run, with the same arithmetic as processSample.
    const auto direct = (float) mixWeights[directWeight];

    for (size_t j = 0; j < (size_t) activeStages; ++j)
    {
        const auto g = stageG[j], k = stageK[j], norm = stageNorm[j], amount = stageAmount[j];
        const auto lowW = stageLowWeight[j], bandW = stageScaledBandWeight[j], highW = stageHighWeight[j];
        auto z1 = s1[j], z2 = s2[j];

        for (int n = 0; n < numSamples; ++n)
        {
            const auto x = samples[n];
            const auto hp = (x - z2 - k * z1) * norm;
            const auto bp = hp * g + z1;
            z1 = 2.0f * bp - z1;
            const auto lp = bp * g + z2;
            z2 = (2.0f * lp - z2) * stateLeak;
            samples[n] = x + amount * (lowW * lp + direct * x + bandW * bp + highW * hp - x);
        }

        s1[j] = z1;
        s2[j] = z2;
    }

    for (int n = 0; n < numSamples; ++n)
    {
        if (! std::isfinite (samples[n]))
        {
            reset();
            std::fill (samples + n, samples + numSamples, 0.0f);
            return;
        }
    }
}
