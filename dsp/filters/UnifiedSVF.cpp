#include "dsp/filters/UnifiedSVF.h"

#include "dsp/filters/FilterMath.h"

#include <complex>

UnifiedSVF::UnifiedSVF()
{
    updateCoefficients();
}

void UnifiedSVF::rateChanged()
{
    updateCoefficients();
    reset();
}

void UnifiedSVF::reset()
{
    s1.fill (0.0);
    s2.fill (0.0);
}

void UnifiedSVF::setParameters (float newCutoff, float knob2, float knob3, float slope) noexcept
{
    cutoff = newCutoff;

    if (FilterModes::isShelfMode (filterMode))
    {
        // Boost in dB; "Shape" spans the resonance range over its whole travel.
        feedbackSetting = juce::Decibels::decibelsToGain (juce::jlimit (-24.0f, 24.0f, knob2), -1000.0f);
        resonance = 0.707f + juce::jlimit (0.0f, 100.0f, knob3) * 0.01f * 9.293f;
    }
    else
    {
        resonance = knob2;
        // Drive 0..100 % spans the feedback setting 0.5..20 over its whole travel.
        feedbackSetting = juce::jlimit (0.1f, 20.0f, 0.5f + juce::jlimit (0.0f, 100.0f, knob3) * 0.195f);
    }

    sections = juce::jlimit (1.0f, (float) maxStages, slope / 12.0f);
    updateCoefficients();
}

int UnifiedSVF::getProcessedSections() const noexcept
{
    return juce::jlimit (1, maxStages, (int) std::ceil (sections));
}

void UnifiedSVF::updateCoefficients() noexcept
{
    if (sampleRate <= 0.0)
        return;

    const auto w = juce::jlimit (20.0f, 0.48f * (float) sampleRate, cutoff) / (float) sampleRate;
    g = juce::jmin (FilterMath::warp (w), 0.97f);

    const auto r = resonance > 0.01f ? 1.0f / (2.0f * resonance) : 1.0f;
    const auto n = getProcessedSections();
    const auto correction = n >= 2 ? 1.0f / std::sqrt (std::exp2 (1.0f / (float) n) - 1.0f) : 1.0f;
    const auto fade = 1.0f / (juce::square (resonance / 0.707f) + 1.0f);
    k = juce::jmax ((fade * (correction - 1.0f) + 1.0f) * juce::jmax (0.05f, r), 0.05f);

    // Every section's low-pass reaches the low end, so each adds its share of the low shelf's
    // gain to the chained output and the chain reaches the boost (or cut) whatever the count.
    // (Only the first section's high-pass reaches the top: the high shelf adds its whole gain.)
    lowShelfStep = ((double) feedbackSetting - 1.0) / (double) sections;

    // The shelf modes keep their gain in feedbackSetting and have no drive knob: their loop runs
    // open, or any boost would feed back into an unstable loop.
    feedback = FilterModes::isShelfMode (filterMode) ? 0.0f
                                                    : juce::jmin (1.0f - 1.0f / (feedbackSetting * feedbackSetting + 1.0f), 0.995f);
}

double UnifiedSVF::limitState (double state) noexcept
{
    if (! std::isfinite (state))
        return 0.0;

    const auto magnitude = std::abs (state);

    if (magnitude <= stateKnee)
        return state;

    const auto excess = magnitude - stateKnee;
    return std::copysign (stateKnee + excess / (1.0 + excess / stateKnee), state);
}

double UnifiedSVF::mixOutput (double in, double hp, double bp, double lp) const noexcept
{
    switch (filterMode)
    {
        case FilterModes::highPass:   return hp;
        case FilterModes::bandPass:   return bp;
        case FilterModes::notch:      return hp + lp;
        case FilterModes::lowShelf:   return in + lp * lowShelfStep;
        case FilterModes::highShelf:  return in + hp * (double) (feedbackSetting - 1.0f);
        case FilterModes::peak:       return in + bp * (double) (feedbackSetting - 1.0f);
        default:                      return lp;
    }
}

//==============================================================================
float UnifiedSVF::processSample (float input) noexcept
{
    const auto x = (double) input;
    const auto gg = (double) g, kg = (double) k + gg;
    const auto e = 1.0 + (double) k * gg + gg * gg;
    const auto count = getProcessedSections();

    double hp;

    if (count < 2)
    {
        hp = (x - s2[0] - kg * s1[0]) / e;
    }
    else
    {
        // Every section's high-pass is c_i + q hp_(i-1), with c_i from the states alone, so the
        // last low-pass is linear in the first high-pass: solve the feedback loop for it.
        const auto q = gg * gg / e;
        double chained = 0.0, power = 1.0;

        for (size_t i = 1; i < (size_t) count; ++i)
        {
            chained = chained * q + (gg * s1[i - 1] + s2[i - 1] - s2[i] - kg * s1[i]) / e;
            power *= q;
        }

        const auto last = (size_t) count - 1;
        const auto fb = (double) feedback;
        hp = (x - fb * (gg * gg * chained + gg * s1[last] + s2[last]) - s2[0] - kg * s1[0]) / (e + gg * gg * power * fb);
    }

    outputs[0] = x;
    double previousLowPass = 0.0;

    for (size_t i = 0; i < (size_t) count; ++i)
    {
        if (i > 0)
            hp = (previousLowPass - s2[i] - kg * s1[i]) / e;     // fed by the previous section's low-pass

        const auto bp = s1[i] + gg * hp;
        s1[i] = limitState (2.0 * bp - s1[i]);
        const auto lp = s2[i] + gg * bp;
        s2[i] = limitState ((2.0 * lp - s2[i]) * stateLeak);

        outputs[i + 1] = mixOutput (outputs[i], hp, bp, lp);
        previousLowPass = lp;
    }

    for (size_t i = (size_t) count; i < (size_t) maxStages; ++i)
        s1[i] = s2[i] = 0.0;

    const auto m = juce::jmin (count, (int) sections);
    const auto f = (double) sections - m;
    const auto y = (1.0 - f) * outputs[(size_t) m] + f * outputs[(size_t) juce::jmin (count, m + 1)];

    return std::isfinite (y) ? (float) y : 0.0f;
}

//==============================================================================
float UnifiedSVF::getMagnitudeForFrequency (float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    // The analog prototype of the whole loop at the probe frequency: sections of
    // 1 / (s^2 + k s + 1) in series, the input reduced by the feedback of the last low-pass,
    // and the mode outputs chained and blended as the audio path does.
    const auto gRate = (double) juce::jmin (FilterMath::warp (juce::jlimit (20.0f, 0.48f * rate, cutoff) / rate), 0.97f);
    const auto m = std::tan (juce::MathConstants<double>::pi * juce::jlimit (0.0, 0.4999, (double) frequency / rate)) / gRate;
    const std::complex<double> s (0.0, m);
    const auto denominator = s * s + (double) k * s + 1.0;

    if (std::abs (denominator) < 1e-10)
        return 1.0f;

    const auto lowPass = 1.0 / denominator, bandPass = s / denominator, highPass = s * s / denominator;
    const auto count = getProcessedSections();
    const auto fb = count < 2 ? 0.0 : (double) feedback;
    auto u = 1.0 / (1.0 + fb * std::pow (lowPass, count));         // the first section's input per unit input
    std::array<std::complex<double>, maxStages + 1> out;
    out[0] = 1.0;

    for (size_t i = 0; i < (size_t) count; ++i)
    {
        const auto hp = highPass * u, bp = bandPass * u, lp = lowPass * u;

        switch (filterMode)
        {
            case FilterModes::highPass:   out[i + 1] = hp; break;
            case FilterModes::bandPass:   out[i + 1] = bp; break;
            case FilterModes::notch:      out[i + 1] = hp + lp; break;
            case FilterModes::lowShelf:   out[i + 1] = out[i] + lp * lowShelfStep; break;
            case FilterModes::highShelf:  out[i + 1] = out[i] + hp * (double) (feedbackSetting - 1.0f); break;
            case FilterModes::peak:       out[i + 1] = out[i] + bp * (double) (feedbackSetting - 1.0f); break;
            default:                      out[i + 1] = lp; break;
        }

        u = lp;
    }

    const auto whole = juce::jmin (count, (int) sections);
    const auto f = (double) sections - whole;
    const auto h = (1.0 - f) * out[(size_t) whole] + f * out[(size_t) juce::jmin (count, whole + 1)];
    return (float) juce::jmin (std::abs (h), 1000.0);
}
