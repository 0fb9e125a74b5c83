/*
 * Drives a soft clipper into a two-state resonant low-pass loop, then derives band-pass and
 * high-pass from the same solution and mixes them by four weights. The mode supplies the base
 * weights and decides how the raw knobs are read; the knobs then set the shelf amount, resonance
 * and drive, from which the output weights and loop coefficients follow. While running, an
 * envelope of the clipped input raises the feedback above its knob setting. The magnitude estimate
 * leaves that rise out.
 */
#include "dsp/filters/SallenKeyFilter.h"

#include "dsp/filters/FilterMath.h"

#include <complex>

SallenKeyFilter::SallenKeyFilter()
{
    knobs[3] = { "Saturation", 0.0f, 100.0f, 50.0f, -1.0f, "%",
                 "Saturation\nControls the intensity of the input waveshaper. Higher values produce more aggressive harmonic content." };
    shelfKnobs[1] = { "Boost", -24.0f, 24.0f, 0.0f, 0.0f, "dB",
                      "Boost/Cut\nShelving boost or cut at the cutoff frequency." };
    shelfKnobs[2] = { "Shape", 0.0f, 100.0f, 0.0f, -1.0f, "%",
                      "Shape\nAdjusts the contour of the shelving curve. Higher values create a steeper transition." };
    shelfKnobs[3] = { "Saturation", 0.0f, 100.0f, 50.0f, -1.0f, "%",
                      "Saturation\nControls the intensity of the input waveshaper for the shelving filter." };

    // Fills the mix weights and everything derived from them; during construction this call
    // resolves to this class's own version.
    setFilterMode (filterMode);
}

void SallenKeyFilter::rateChanged()
{
    setFilterMode (filterMode);
    reset();
}

void SallenKeyFilter::reset()
{
    state1 = 0.0;
    state2 = 0.0;
}

void SallenKeyFilter::setFilterMode (int newMode) noexcept
{
    filterMode = newMode;
    applyCascadeModeTable (newMode);

    // Mode 11 is a plain low-pass here.
    if (newMode == FilterModes::lsPeakHs)
        mixWeights = { 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0 };

    // The mode decides which set the knobs belong to.
    readKnobs();
    // Must follow readKnobs, which sets the resonance used here; readKnobs in turn needs the new
    // mode and mix weights in place.
    updateCoefficients();
}

//==============================================================================
void SallenKeyFilter::setParameters (float newCutoff, float knob2, float knob3, float saturation) noexcept
{
    cutoff = newCutoff;
    secondKnob = knob2;
    thirdKnob = knob3;
    inputGain = 1.0f + 9.0f * saturation / 100.0f;
    readKnobs();
    updateCoefficients();
}

void SallenKeyFilter::readKnobs() noexcept
{
    if (FilterModes::isShelfMode (filterMode))
    {
        // Boost in dB sets how much of the shelf or peak is added; shape sets its quality.
        shelfAmount = std::pow (10.0, (double) juce::jlimit (-24.0f, 24.0f, secondKnob) / 20.0) - 1.0;
        resonance = 0.707f + juce::jlimit (0.0f, 100.0f, thirdKnob) * 0.01f * 9.293f;
        driveGain = 1.0f;
    }
    else
    {
        resonance = secondKnob;
        // A knob at 50 % gives a gain of 5.5 and so a shelf amount of 4.5.
        driveGain = juce::jlimit (0.1f, 20.0f, 1.0f + 9.0f * thirdKnob / 100.0f);
        shelfAmount = (double) driveGain - 1.0;
    }

    updateOutputWeights();
}

void SallenKeyFilter::updateOutputWeights() noexcept
{
    // Each output has a plain weight and one scaled by the shelf amount; at 0 dB the amount is 0
    // and only the plain weights remain.
    lowOut = mixWeights[lowPassWeight] + shelfAmount * mixWeights[lowShelfWeight];
    bandOut = mixWeights[bandPassWeight] + shelfAmount * mixWeights[peakWeight];
    highOut = mixWeights[highPassWeight] + shelfAmount * mixWeights[highShelfWeight];
    directOut = mixWeights[directWeight];
}

void SallenKeyFilter::updateCoefficients() noexcept
{
    if (sampleRate <= 0.0)
        return;

    const auto rate = (float) sampleRate;
    g = FilterMath::warp (juce::jlimit (20.0f, 0.48f * rate, cutoff) / rate);
    // The loop's damping is 3 - feedback = 1 / resonance: 0.707 gives a feedback of about 1.586,
    // and the 2.95 ceiling corresponds to a resonance of 20.
    feedback = juce::jlimit (0.0, 2.95, 3.0 - 1.0 / juce::jmax ((double) resonance, 0.5));
    // Above a resonance of 2 the states lose a little each sample; at 10 the factor is 0.9988.
    leak = 1.0 - juce::jmax ((double) resonance - 2.0, 0.0) * 0.00015;

    const auto gd = (double) g;
    // At this gain the denominator in processSample comes to exactly 0.1, so capping the gain here
    // keeps the division away from zero and from a change of sign.
    gainCeiling = (gd * gd + 0.9) / gd + 3.0;
}

//==============================================================================
float SallenKeyFilter::processSample (float input) noexcept
{
    const auto f = (double) FilterMath::softClip (inputGain * input);

    // Written as a negated test so that a NaN state, which fails every comparison, is reset too.
    if (! (std::abs (state1) <= 50.0 && std::abs (state2) <= 50.0))
        reset();

    const auto level = std::abs (f);
    // Rises fast and falls slowly, in steps per sample: from rest, a level of 1 gives 0.05 after
    // one sample, while a fall closes only a thousandth of the gap.
    envelope += (level - envelope) * (level > envelope ? 0.05 : 0.001);

    if (! std::isfinite (envelope))
        envelope = 0.0;     // it outlives reset: a non-finite input must not poison it for good

    // The feedback rises with the envelope, and the loop's own level saturates it.
    auto o = juce::jmin (feedback, 2.98) + 0.5 * (double) driveGain * envelope * juce::jmin (5.0 * envelope, 1.0);
    // The envelope's share of o grows with its square up to 0.2 and linearly above: at a driveGain
    // of 1, an envelope of 0.1 adds 0.025 and 0.4 adds 0.2.
    const auto loop = o * state2;

    // Scales o so that o * state2 equals the clipped loop value; a zero loop is left alone, as the
    // ratio would be 0 / 0.
    if (loop != 0.0)
        o *= (double) FilterMath::softClip ((float) loop) / loop;

    const auto gd = (double) g;
    const auto gain = juce::jmin (gainCeiling, o);
    // Solves both integrators together for this sample's low-pass. The gain was fixed from the
    // previous state2, so the equation is linear and needs no iteration.
    const auto lp = (gd * gd * f + gd * state1 + (2.0 * gd + 1.0) * state2) / ((3.0 - gain) * gd + 1.0 + gd * gd);

    state2 = (2.0 * lp - state2) * leak;
    // The first integrator's output needs the old state1, so it is computed before that state is
    // replaced.
    const auto a = ((gain + gd) * lp + gd * f + state1) / (2.0 * gd + 1.0);
    state1 = (2.0 * (a - lp * gain) - state1) * leak;

    // Scaled by the damping, so that lp + bp + hp equals f.
    const auto bp = (a - lp) * (3.0 - gain);
    const auto hp = f - bp - lp;
    const auto y = lowOut * lp + directOut * f + bandOut * bp + highOut * hp;
    // Checked after the conversion: a value beyond the float range is not finite either.
    const auto out = (float) y;
    // Only the output is replaced here; a bad state is caught by the range test at the start of
    // the next sample.
    return std::isfinite (out) ? out : 0.0f;
}

//==============================================================================
float SallenKeyFilter::getMagnitudeForFrequency (float frequency, float rate) const
{
    const auto w = FilterMath::displayFrequencyRatio (frequency, cutoff, rate);

    if (w < 0.0)
        return 1.0f;

    // The small-signal section: damping 3 - feedback, outputs mixed as the audio path mixes them.
    const auto damping = 3.0 - feedback;
    // At a ratio of 1 only the damping term remains, so a plain low-pass reads 1 / damping: a
    // resonance of 10 shows a gain of 10.
    const std::complex<double> denominator (1.0 - w * w, damping * w);

    if (std::abs (denominator) < 1e-10)
        return 1.0f;

    const std::complex<double> numerator (lowOut - highOut * w * w, bandOut * damping * w);
    const auto m = std::abs (directOut + numerator / denominator);
    return std::isfinite (m) ? (float) m : 0.0f;
}
