/*
 * Runs the input through a cascade of state-variable stages whose mix of low, band and high
 * outputs depends on a morph position derived from the cutoff. The knobs are turned into that
 * position, a stage count and either a shelf gain or an input saturation. The output weights are
 * cached when coefficients change, and the sample loop applies the same three to each active
 * stage.
 */
#include "dsp/filters/MetamorphFilter.h"

#include "dsp/filters/FilterMath.h"

MetamorphFilter::MetamorphFilter()
{
    setFilterMode (filterMode);
}

void MetamorphFilter::reset()
{
    s1.fill (0.0);
    s2.fill (0.0);
}

void MetamorphFilter::readKnobs() noexcept
{
    cutoff = knob[0];
    resonance = knob[1];

    // The cutoff's place on the mel scale: 800 Hz sits at 0.5, and the position spans 0.25..0.75
    // of the scale.
    const auto e = juce::jlimit (0.0f, 1.0f, (cutoff - 20.0f) / 19980.0f) * (float) (FilterTables::melEntries - 1);
    const auto i = (int) e;
    const auto below = tables.melPosition (i);
    const auto v = below + (tables.melPosition (i + 1) - below) * (e - (float) i);
    // Stretches the middle half of the scale over the whole morph: 0.25 gives 0, 0.5 gives 0.5 and
    // 0.75 gives 1.
    morphPosition = juce::jlimit (0.0f, 1.0f, (v - 0.25f) * 2.0f);

    stages = knob[3] / 12.0f;

    if (FilterModes::isShelfMode (filterMode))
    {
        saturationMix = 0.0f;
        shelfGainDb = knob[1];
        // "Shape" 0..100 % moves the damping over its whole travel.
        resonance = juce::jlimit (0.0f, 100.0f, knob[2]) * 0.1f;
    }
    else
    {
        shelfGainDb = knob[2] / 100.0f;
        saturationMix = juce::jlimit (0.0f, 1.0f, shelfGainDb);
    }

    if (saturationGain != 1.0f + 3.0f * saturationMix)
    {
        saturationGain = 1.0f + 3.0f * saturationMix;
        // Scales a full-scale input of 1 back to 1 after clipping. Drive 50 % gives a mix of 0.5
        // and a gain of 2.5.
        saturationNorm = 1.0f / FilterMath::softClip (saturationGain);
    }
}

void MetamorphFilter::fadeStagesFrom (int firstSilentStage) noexcept
{
    // Halving on each call lets idle stages decay gradually instead of dropping their states at
    // once.
    for (size_t j = (size_t) juce::jmax (0, firstSilentStage); j < (size_t) maxStages; ++j)
    {
        s1[j] *= 0.5;
        s2[j] *= 0.5;
    }
}

void MetamorphFilter::coefficientsChanged() noexcept
{
    // Cached for the sample loop, which keeps using these values until the next call.
    weightLow = lowWeight();
    weightBand = bandWeight();
    weightHigh = highWeight();
}

MorphingCascade::StageWeights MetamorphFilter::stageOutputWeights (int) const noexcept
{
    return { weightLow, weightBand, weightHigh };
}

//==============================================================================
float MetamorphFilter::processSample (float input) noexcept
{
    auto x = (double) input;

    if (saturationMix > 0.001f)
        x += ((double) (FilterMath::softClip (saturationGain * input) * saturationNorm) - x) * (double) saturationMix;

    const auto direct = mixWeights[directWeight];

    for (size_t j = 0; j < (size_t) activeStages; ++j)
    {
        const auto g = (double) stageG[j];
        const auto hp = (x - s2[j] - (double) stageK[j] * s1[j]) * (double) stageNorm[j];
        const auto bp = hp * g + s1[j];
        s1[j] = 2.0 * bp - s1[j];
        const auto lp = bp * g + s2[j];
        s2[j] = (2.0 * lp - s2[j]) * stateLeak;

        const auto y = weightLow * lp + direct * x + weightBand * bp + weightHigh * hp;
        const auto amount = (double) stageAmount[j];
        // A fractional stage is crossfaded with its own input, so an amount of 0 passes the signal
        // through unchanged.
        x = amount * y + (1.0 - amount) * x;
    }

    if (std::isfinite (x))
        return (float) x;

    reset();
    return 0.0f;
}
