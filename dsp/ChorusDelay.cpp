/*
 * Mixes a block in place with a copy delayed along a wave, using a work buffer whose prepared size
 * caps the samples handled per call.
 */
#include "dsp/ChorusDelay.h"

void ChorusDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    workBuffer.setSize (2, juce::jmax (1, (int) spec.maximumBlockSize));
    reset();
}

void ChorusDelay::reset()
{
    workBuffer.clear();
    delay.prepare ((int) sampleRate, workBuffer.getNumSamples(), true);
}

void ChorusDelay::process (juce::AudioBuffer<float>& buffer, const float* wave) noexcept
{
    const auto n = juce::jmin (buffer.getNumSamples(), workBuffer.getNumSamples());
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto delaySamples = (float) (delayMs * sampleRate / 1000.0);
    // At 25 ms, 50 % and 44100 Hz, 1102.5 samples of delay give a depth of 551.25.
    const auto depth = juce::jlimit (0.0f, 1.0f, depthPercent / 100.0f) * delaySamples;

    juce::AudioBuffer<float> wet (workBuffer.getArrayOfWritePointers(), channels, n);
    delay.process (buffer, wet, wave, depth, stereo);

    for (int c = 0; c < channels; ++c)
    {
        // Scaled only now, since the delay has to read the input at full level.
        buffer.applyGain (c, 0, n, dryGain);
        buffer.addFrom (c, 0, wet, c, 0, n, wetGain);
    }
}
