/*
 * Runs audio through a chain of single-precision filter stages whose low, band and high outputs
 * are mixed by weights that follow a morph knob. The base class drives the updates: it calls
 * readKnobs, then rebuilds the stage structure and coefficients, and the two hooks here turn those
 * results into per-stage weights. Both audio paths and the magnitude response read these same
 * weights.
 */
#include "dsp/filters/MorphFilter.h"

#include "dsp/filters/FilterMath.h"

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

    // Has to run here, not in the base constructor, because it calls readKnobs, which is pure
    // virtual there.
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
    // One stage per 12 dB: 48 gives just under 4, so three full stages and a fourth blended in
    // almost fully.
    stages = knob[3] * 0.0833333f;

    if (FilterModes::isShelfMode (filterMode))
    {
        shelfGainDb = knob[1];
        // The percentage acts over its whole travel (damping 0.707..0.307).
        resonance = juce::jlimit (0.0f, 100.0f, knob[2]) * 0.1f;
    }
    else
    {
        // Zero dB makes the boost factor 1, so the shelf and peak terms, scaled by boost - 1,
        // vanish.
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

// The raw band output peaks at 1 / (2R), so 2R brings it to one: R = 0.25 peaks at 2 and is scaled
// by 0.5. This must follow each damping change.
void MorphFilter::coefficientsChanged() noexcept
{
    for (size_t j = 0; j < (size_t) activeStages; ++j)
        stageScaledBandWeight[j] = 2.0f * stageR[j] * stageBandWeight[j];
}

MorphingCascade::StageWeights MorphFilter::stageOutputWeights (int stage) const noexcept
{
    const auto j = (size_t) juce::jlimit (0, maxStages - 1, stage);
    return { (double) stageLowWeight[j], (double) stageScaledBandWeight[j], (double) stageHighWeight[j] };
}

//==============================================================================
FilterMath::Section MorphFilter::section (size_t j) const noexcept
{
    return { stageG[j], stageK[j], stageNorm[j], stageAmount[j],
             stageLowWeight[j], (float) mixWeights[directWeight], stageScaledBandWeight[j], stageHighWeight[j] };
}

float MorphFilter::processSample (float x) noexcept
{
    for (size_t j = 0; j < (size_t) activeStages; ++j)
        x = FilterMath::processSection (section (j), x, s1[j], s2[j], stateLeak);

    if (std::isfinite (x))
        return x;

    // Without this the circuit would stay silent until its owner resets it.
    reset();
    return 0.0f;
}

void MorphFilter::processBlock (float* samples, int numSamples) noexcept
{
    // Stage by stage over the run, with the same arithmetic as processSample.
    for (size_t j = 0; j < (size_t) activeStages; ++j)
        FilterMath::runSection (section (j), samples, numSamples, s1[j], s2[j], stateLeak);

    // Unlike processSample, which resumes after the reset, this mutes the rest of the run.
    if (numSamples > 0 && ! std::isfinite (samples[numSamples - 1]))
    {
        // A non-finite sample spoils every later one in the run: silence from the first.
        reset();
        const auto first = std::find_if (samples, samples + numSamples, [] (float y) { return ! std::isfinite (y); });
        std::fill (first, samples + numSamples, 0.0f);
    }
}
