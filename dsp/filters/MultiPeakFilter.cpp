/*
 * Feeds a soft-clipped input to four parallel state-variable sections tuned to fixed ratios of one
 * cutoff and sums one output from each. Raw knobs pass through readKnobs, where the mode decides
 * their meaning, and updateVoices turns the result and the sample rate into the per-voice
 * coefficients that processSample reads. The audio path alone advances the section states. The
 * magnitude estimate works from the same knob values but takes its own rate.
 */
#include "dsp/filters/MultiPeakFilter.h"

#include "dsp/filters/FilterMath.h"

#include <complex>

MultiPeakFilter::MultiPeakFilter() = default;

void MultiPeakFilter::rateChanged()
{
    updateCoefficients();
    reset();
}

void MultiPeakFilter::reset()
{
    bandState1.fill (0.0);
    bandState2.fill (0.0);
}

void MultiPeakFilter::setParameters (float newCutoff, float knob2, float knob3, float) noexcept
{
    // Raw values are kept so updateCoefficients can read them again under another mode without a
    // new call here.
    secondKnob = knob2;
    thirdKnob = knob3;

    const auto previousResonance = resonance;
    readKnobs();

    // Only cutoff and resonance shape the voices; processSample reads drive and peakGain directly,
    // so a change in those needs no rebuild.
    if (newCutoff != cutoff || resonance != previousResonance)
    {
        cutoff = newCutoff;
        updateVoices();
    }
}

void MultiPeakFilter::updateCoefficients() noexcept
{
    readKnobs();
    updateVoices();
}

void MultiPeakFilter::readKnobs() noexcept
{
    if (FilterModes::isShelfMode (filterMode))
    {
        peakGain = juce::Decibels::decibelsToGain (juce::jlimit (-24.0f, 24.0f, secondKnob), -1000.0f);
        // A shape of 50 % gives 0.707 + 0.5 * 9.293, about 5.35.
        resonance = 0.707f + juce::jlimit (0.0f, 100.0f, thirdKnob) * 0.01f * 9.293f;
        drive = 1.0f;
    }
    else
    {
        peakGain = 1.0f;
        resonance = juce::jlimit (0.1f, 20.0f, secondKnob);
        drive = std::pow (10.0f, juce::jlimit (0.0f, 100.0f, thirdKnob) * 0.01f);
    }
}

void MultiPeakFilter::updateVoices() noexcept
{
    if (sampleRate <= 0.0)
        return;

    for (size_t i = 0; i < (size_t) numVoices; ++i)
    {
        bandG[i] = FilterMath::warp (getVoiceFrequency ((int) i) / (float) sampleRate);
        bandK[i] = 1.0f / resonance;
    }
}

float MultiPeakFilter::getVoiceFrequency (int voice) const noexcept
{
    // Clamped once before the ratio and once after: at 48 kHz the limit is 23040 Hz, so a 15 kHz
    // cutoff gives 15000, 18750, 22500 and 23040 Hz.
    const auto limit = 0.48f * (float) sampleRate;
    const auto fc = juce::jlimit (20.0f, limit, cutoff);
    return juce::jlimit (20.0f, limit, fc * voiceRatios[(size_t) juce::jlimit (0, numVoices - 1, voice)]);
}

//==============================================================================
float MultiPeakFilter::processSample (float x) noexcept
{
    const auto v = (double) FilterMath::softClip (x * drive);
    double sum = 0.0;

    for (size_t i = 0; i < (size_t) numVoices; ++i)
    {
        const auto g = (double) bandG[i], k = (double) bandK[i];
        auto& s1 = bandState1[i];
        auto& s2 = bandState2[i];

        // Closed-form solution of hp = v - k * bp - lp, with bp and lp already containing this
        // sample's hp, so the loop has no added delay.
        const auto hp = (v - s2 - (g + k) * s1) / (g * (g + k) + 1.0);
        const auto bp = hp * g + s1;
        const auto lp = bp * g + s2;
        s1 = (2.0 * bp - s1) * stateLeak;
        s2 = (2.0 * lp - s2) * stateLeak;

        switch (filterMode)
        {
            case FilterModes::highPass:  sum += hp; break;
            // The factor k brings the band-pass to unity gain at its centre whatever the
            // resonance.
            case FilterModes::bandPass:
            case FilterModes::peak:      sum += k * bp; break;
            default:                     sum += lp; break;
        }
    }

    // A peakGain of 1 cancels the voices and leaves the unclipped input; 2 adds their sum once.
    const auto y = (float) (filterMode == FilterModes::peak ? ((double) peakGain - 1.0) * sum + (double) x
                                                            : sum * 0.25);

    if (! std::isfinite (y))
    {
        // An unstable state would otherwise keep the circuit silent until someone resets it.
        reset();
        return 0.0f;
    }

    return y * drive;
}

float MultiPeakFilter::getMagnitudeForFrequency (float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    // The voices' complex sum, as the audio path adds them; small-signal gain (the clipper is
    // linear near zero), so the drive counts twice.
    const auto limit = 0.48f * rate;
    const auto fc = juce::jlimit (20.0f, limit, cutoff);
    // Puts the frequency on the tangent scale; stopping at 0.4999 avoids the pole at half the
    // rate.
    const auto probe = std::tan (juce::MathConstants<double>::pi * juce::jlimit (0.0, 0.4999, (double) frequency / rate));
    const auto k = 1.0 / (double) resonance;
    std::complex<double> sum;

    for (auto ratio : voiceRatios)
    {
        const auto g = (double) FilterMath::warp (juce::jlimit (20.0f, limit, fc * ratio) / rate);
        const auto w = probe / g;
        const std::complex<double> denominator (1.0 - w * w, w * k);

        if (std::abs (denominator) < 1e-10)
            continue;

        switch (filterMode)
        {
            case FilterModes::highPass:  sum += -w * w / denominator; break;
            case FilterModes::bandPass:
            case FilterModes::peak:      sum += std::complex<double> (0.0, w * k) / denominator; break;
            default:                     sum += 1.0 / denominator; break;
        }
    }

    const auto d = (double) drive;

    // The dry 1 bypasses the clipper's input gain, so it takes only the outer d.
    if (filterMode == FilterModes::peak)
        return (float) (std::abs (((double) peakGain - 1.0) * sum * d + 1.0) * d);

    return (float) (std::abs (sum) * 0.25 * d * d);
}
