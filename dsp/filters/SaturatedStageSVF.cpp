/*
 * Runs a cascade of two-integrator sections, each mixing its outputs through a biased soft clipper
 * and a DC blocker before feeding the next. setParameters stores the knobs, rebuilds the layout
 * once per 64 calls, then refreshes drive and coefficients; processSample reads the results and
 * advances s1, s2 and dcState. The layout and weights must be current before updateCoefficients
 * runs, because it reads layout.butterworthQ and bandWeight. getMagnitudeForFrequency works from
 * the same weights and damping but leaves the drive out.
 */
#include "dsp/filters/SaturatedStageSVF.h"

#include "dsp/filters/FilterMath.h"

SaturatedStageSVF::SaturatedStageSVF()
    : tables (FilterTables::get())
{
    knobs[2] = { "Drive", 0.0f, 100.0f, 25.0f, -1.0f, "%",
                 "Drive\nAdds analog-style saturation to each filter stage. Higher values deliver progressively warmer, grittier tone." };
    shelfKnobs[2] = { "Drive", 0.0f, 100.0f, 20.0f, -1.0f, "%",
                      "Drive\nAdds analog-style saturation to the shelving filter." };
    knobs[3] = CascadeLayout::slopeKnob();
    shelfKnobs[1] = CascadeLayout::boostKnob();

    // biasLevel starts at 0, and the mode change below reaches updateDrive only if the section
    // count changes, so it is computed here first.
    updateDrive();
    setFilterMode (filterMode);
}

//==============================================================================
void SaturatedStageSVF::rateChanged()
{
    // Both limits are set before setFilterMode, whose coefficient update reads them.
    invSampleRate = (float) (1.0 / sampleRate);
    maxCutoff = 0.49f * (float) sampleRate;
    setFilterMode (filterMode);
    reset();
}

void SaturatedStageSVF::reset()
{
    s1.fill (0.0);
    s2.fill (0.0);
    dcState.fill (0.0);
}

void SaturatedStageSVF::setFilterMode (int mode) noexcept
{
    filterMode = mode;
    applyCascadeModeTable (mode);

    // The mode changes how the knobs are read: the structure is rebuilt now, so the change is
    // heard at once even with steady knobs.
    updateSecondaryCoefficients();
    updateCoefficients();
}

void SaturatedStageSVF::restartControlCounter() noexcept
{
    // At zero, the next setParameters call rebuilds the layout instead of leaving it for up to 63
    // more calls.
    controlCounter = 0;
}

//==============================================================================
void SaturatedStageSVF::setParameters (float newCutoff, float newResonance, float drive, float slope) noexcept
{
    cutoff = newCutoff;
    resonance = newResonance;
    slopeKnob = slope;

    // The tick comes first, so the drive is shared among the sections that will run.
    if (controlCounter == 0)
        updateSecondaryCoefficients();

    if (drive != driveKnob)
    {
        driveKnob = drive;
        updateDrive();
    }

    updateCoefficients();

    if (++controlCounter >= controlInterval)
        controlCounter = 0;
}

void SaturatedStageSVF::updateDrive() noexcept
{
    const auto share = 1.0 / juce::jmax (layout.activeStages, 1);
    // At 100 % one section gets 100 * 0.1 + 1 = 11, while four get 100 * 0.1 / 4 + 1 = 3.5 each.
    // The floor of 1 also keeps invDrive finite.
    driveGain = juce::jlimit (1.0, 20.0, (double) driveKnob * 0.1 * share + 1.0);
    invDrive = 1.0 / driveGain;
    biasLevel = (double) FilterMath::boundedSoftClip ((float) bias);
}

void SaturatedStageSVF::updateSecondaryCoefficients() noexcept
{
    const auto previousCount = layout.activeStages;

    layout.readKnobs (slopeKnob, resonance, filterMode);
    layout.build (tables);
    sectionBoost = layout.sectionGain();
    boostedPeakQ = layout.boostedPeakQ();

    // Idle sections are not processed, so their states are halved on each update rather than
    // frozen; one that rejoins later does not start from an old, loud state.
    for (auto i = (size_t) layout.activeStages; i < (size_t) maxStages; ++i)
    {
        s1[i] *= 0.5;
        s2[i] *= 0.5;
    }

    // The share depends on the section count, so a new count needs a new gain even when the drive
    // knob is steady.
    if (layout.activeStages != previousCount)
        updateDrive();

    updateSectionWeights();
}

void SaturatedStageSVF::updateSectionWeights() noexcept
{
    // Only the gain beyond 1 is weighted, as the boosted part is added to the direct signal: a
    // section gain of 1.5 gives 0.5, and a cut to 0.5 gives -0.5.
    const auto boost = (double) sectionBoost - 1.0;

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        lowWeight[i] = boost * mixWeights[lowShelfWeight] + mixWeights[lowPassWeight];
        bandWeight[i] = boost * mixWeights[peakWeight] + mixWeights[bandPassWeight];
        highWeight[i] = boost * mixWeights[highShelfWeight] + mixWeights[highPassWeight];
    }
}

void SaturatedStageSVF::updateCoefficients() noexcept
{
    const auto g = (double) FilterMath::warp (juce::jlimit (20.0f, maxCutoff, cutoff) * invSampleRate);

    // 0..24 dB of resonant peak plus 3 dB, shared among the sections; a power only when it moved.
    if (resonance != appliedResonance || layout.invStages != appliedInvStages)
    {
        appliedResonance = resonance;
        appliedInvStages = layout.invStages;
        // With resonance 10 and invStages 0.5 the exponent is (1.2 + 0.150515) * 0.5 = 0.675, a
        // scale of about 4.73 per section.
        resonanceScale = std::pow (10.0f, (resonance * 0.12f + 0.150515f) * layout.invStages);
    }

    const auto shelf = FilterModes::isShelfMode (filterMode);

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        // The peak mode takes its quality from the layout and the shelves use the plain
        // Butterworth value, so resonanceScale acts in the other modes only.
        const auto q = filterMode == FilterModes::peak ? boostedPeakQ
                                                       : (shelf ? 1.0f : resonanceScale) * layout.butterworthQ[i];
        // The floor of 0.01 caps the effective quality at 0.5 / 0.01 = 50.
        const auto damping = juce::jmax (0.5f / q, 0.01f);
        stageDamping[i] = damping;
        stageG[i] = (float) g;
        stageK[i] = 2.0 * (double) damping + g;
        // The divisor expands to 1 + 2 * damping * g + g * g, which solves the section's feedback
        // without a sample of delay.
        stageNorm[i] = 1.0 / (stageK[i] * g + 1.0);
        scaledBandWeight[i] = 2.0 * (double) damping * bandWeight[i];
    }
}

//==============================================================================
float SaturatedStageSVF::processSample (float input) noexcept
{
    const auto flag = mixWeights[directWeight];
    // updateCoefficients writes the same g for every section, so the first entry serves the whole
    // loop.
    const auto g = (double) stageG[0];
    auto v = (double) input;

    for (size_t i = 0; i < (size_t) layout.activeStages; ++i)
    {
        // The high-pass comes from the old states; band-pass and low-pass then follow from it, and
        // each state advances only after its output has been formed.
        const auto hp = (v - s2[i] - stageK[i] * s1[i]) * stageNorm[i];
        const auto bp = hp * g + s1[i];
        s1[i] = 2.0 * bp - s1[i];
        const auto lp = bp * g + s2[i];
        s2[i] = 2.0 * lp - s2[i];

        const auto y = lowWeight[i] * lp + flag * v + scaledBandWeight[i] * bp + highWeight[i] * hp;
        const auto u = (double) FilterMath::boundedSoftClip ((float) (y * driveGain + bias)) - biasLevel;
        // A slow average that moves 0.05 % of the way per sample; subtracting it below removes the
        // offset that asymmetric clipping creates.
        dcState[i] = dcState[i] * dcCoefficient + u * (1.0 - dcCoefficient);

        const auto amount = (double) layout.amount[i];
        // Crossfades the section with its own input: an amount of 0 passes v unchanged, 1 takes
        // the saturated signal alone.
        v = (u - dcState[i]) * amount + (1.0 - amount) * v;
    }

    // Checked after the conversion: a value beyond the float range is not finite either.
    if (const auto out = (float) (v * invDrive); std::isfinite (out))
        return out;

    // A non-finite value would keep circulating in the states, so all are cleared and this sample
    // is silent.
    reset();
    return 0.0f;
}

//==============================================================================
float SaturatedStageSVF::getMagnitudeForFrequency (float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    const auto t = [rate] (float f, float limit) { return (double) FilterMath::warp (juce::jlimit (20.0f, limit, f) / rate); };
    // Both frequencies are warped before dividing, so h is 1 at the cutoff.
    const auto h = t (frequency, 0.499f * rate) / t (cutoff, 0.49f * rate);
    double product = 1.0;

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        const auto amount = (double) layout.amount[i];

        if (amount >= 0.001)
            product *= CascadeLayout::sectionMagnitude (h, stageDamping[i], mixWeights[directWeight], lowWeight[i],
                                                        scaledBandWeight[i], highWeight[i], amount);
    }

    return std::isfinite (product) ? (float) product : 0.0f;
}
