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

    // The lowest pitch sets the longest delay; the Lagrange reader looks up to three samples
    // further, so the line keeps a few more than that.
    maximumDelay = std::ceil ((float) sampleRate / lowestPitch);
    capacity = (int) maximumDelay + 4;

    line.prepare ({ sampleRate, 1, 1 });
    line.setMaximumDelayInSamples (capacity);

    dcBlocker.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 20.0f, 0.70710678f);
    reset();

    const auto keptPitch = pitch;
    pitch = 0.0f;
    delaySamples = 0.0f;
    setPitch (keptPitch);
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

        if (ratio > 1.06f || ratio < 0.94f)
        {
            line.reset();
            cleared = true;
        }
    }

    pitch = newPitch;
    delaySamples = newDelay;
    return cleared;
}
