/*
 * Holds a delay line and a DC-blocking high-pass for a pitched loop: prepare sets both up for the
 * sample rate, then setPitch turns hertz into a one-period delay in samples.
 */
#include "dsp/filters/CombDelayLoop.h"

CombDelayLoop::CombDelayLoop()
{
    prepare (sampleRate);
}

void CombDelayLoop::prepare (double newSampleRate)
{
    jassert (newSampleRate > 0.0);

    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    // The lowest pitch sets the longest period; a loop filter's phase lead can add up to half a
    // period, and the Lagrange reader looks a few samples further.
    maximumDelay = std::ceil (1.5f * (float) sampleRate / lowestPitch);
    capacity = (int) maximumDelay + 4;

    line.prepare ({ sampleRate, 1, 1 });
    line.setMaximumDelayInSamples (capacity);

    dcBlocker.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 20.0f, 0.70710678f);
    reset();

    // With delaySamples at zero, setPitch skips its jump test, then limits the old pitch again and
    // converts it at the new rate.
    const auto pitchToRestore = pitch;
    pitch = 0.0f;
    delaySamples = 0.0f;
    setPitch (pitchToRestore);
}

void CombDelayLoop::reset() noexcept
{
    line.reset();
    dcBlocker.reset();
}

bool CombDelayLoop::setPitch (float hertz) noexcept
{
    const auto newPitch = hertz < lowestPitch ? lowestPitch : juce::jmin (hertz, highestPitchRatio * (float) sampleRate);
    const auto newDelay = (float) sampleRate / newPitch;
    bool cleared = false;

    if (delaySamples > 0.0f)
    {
        const auto ratio = newDelay / delaySamples;

        // Going from 100 to 110 Hz gives about 0.91 and clears the loop; 100 to 103 Hz gives 0.97
        // and keeps its contents.
        if (ratio > 1.06f || ratio < 0.94f)
        {
            reset();
            cleared = true;
        }
    }

    pitch = newPitch;
    delaySamples = newDelay;
    return cleared;
}

float CombDelayLoop::dcBlockerDelayAt (float hertz) const noexcept
{
    const auto omega = juce::MathConstants<double>::twoPi * (double) hertz / sampleRate;
    // Negated phase over angular frequency is a delay in seconds, negative for a phase lead; zero
    // hertz returns 0 instead of dividing by zero.
    return omega > 0.0 ? (float) (-dcBlocker.coefficients->getPhaseForFrequency ((double) hertz, sampleRate) / omega) : 0.0f;
}
