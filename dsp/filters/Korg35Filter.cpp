#include "dsp/filters/Korg35Filter.h"

#include "dsp/filters/FilterMath.h"

#include <complex>

float Korg35Filter::clip (float x) noexcept
{
    return FilterMath::boundedSoftClip (x);
}

//==============================================================================
void Korg35Filter::rateChanged()
{
    updateCoefficients();      // the knobs stay; their coefficients follow the new rate
    reset();
}

void Korg35Filter::reset()
{
    state1 = 0.0;
    state2 = 0.0;
}

void Korg35Filter::setParameters (float newCutoff, float newResonance, float drive, float) noexcept
{
    cutoff = newCutoff;
    resonance = newResonance;
    updateCoefficients();

    // The drive knob's 0..100 % span the whole gain range 0.5..20.
    const auto newDriveGain = juce::jlimit (0.1f, 20.0f, 0.5f + 0.195f * drive);

    if (newDriveGain != driveGain)
    {
        driveGain = newDriveGain;
        driveNorm = 1.0 / (double) clip (driveGain);
    }
}

void Korg35Filter::updateCoefficients() noexcept
{
    if (sampleRate <= 0.0)
        return;

    const auto rate = (float) sampleRate;
    g = FilterMath::warp (juce::jlimit (20.0f, 0.48f * rate, cutoff) / rate);
    feedback = juce::jlimit (0.0, 1.98, 2.0 * (double) resonance);

    const auto gd = (double) g;
    onePoleNorm = 1.0 / (1.0 + gd);
    feedbackNorm = 1.0 / ((1.0 + gd) * (1.0 + gd) + feedback * gd * gd);
}

//==============================================================================
float Korg35Filter::processSample (float input) noexcept
{
    if (! (std::abs (state1) <= 50.0 && std::abs (state2) <= 50.0))
        reset();

    const auto gd = (double) g;
    const auto v = (double) driveGain * (double) input * driveNorm;

    // The loop's output solved without the clipper (zero-delay feedback), fed back negatively
    // into the clipper; below the clipper's knee the loop is exact.
    const auto predicted = (gd * gd * v + gd * state1 + (1.0 + gd) * state2) * feedbackNorm;
    const auto h = (double) clip ((float) (v - feedback * predicted));

    const auto y1 = (gd * h + state1) * onePoleNorm;
    state1 = 2.0 * y1 - state1;
    const auto y2 = (gd * y1 + state2) * onePoleNorm;
    state2 = 2.0 * y2 - state2;

    // Checked after the conversion: a value beyond the float range is not finite either.
    const auto out = (float) (y2 / (double) driveGain);
    return std::isfinite (out) ? out : 0.0f;
}

float Korg35Filter::getMagnitudeForFrequency (float frequency, float rate) const
{
    const auto w = FilterMath::displayFrequencyRatio (frequency, cutoff, rate);

    if (w < 0.0)
        return 1.0f;

    // The small-signal response of the loop, two one-poles with negative feedback k:
    // 1 / ((1 + s)^2 + k), times the drive normalisation (the clipper's slope at 0 is 1).
    const std::complex<double> s (0.0, w);
    const auto denominator = (1.0 + s) * (1.0 + s) + feedback;

    if (std::abs (denominator) < 1e-10)
        return 1.0f;

    const auto m = driveNorm / std::abs (denominator);
    return std::isfinite (m) ? (float) m : 0.0f;
}
