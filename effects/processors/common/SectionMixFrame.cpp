/*
 * Crossfades a section's output with its delayed input, once for the mix and once for the fade
 * after prepare. keepInput must run before the section overwrites the buffer, as both later steps
 * read the kept copy. The fade comes last, so the first block starts from pure input whatever the
 * mix is.
 */
#include "effects/processors/common/SectionMixFrame.h"

#include "core/realtime/SmoothedTarget.h"

#include <cmath>

namespace SectionMixFrameGain
{
    /** 10^(dB/20), with -100 dB and below as silence; 0 dB costs no pow. */
    float forDb (float dB) noexcept
    {
        if (dB == 0.0f)
            return 1.0f;

        return dB > -100.0f ? (float) std::pow (10.0, (double) dB / 20.0) : 0.0f;
    }
}

//==============================================================================
void SectionMixFrame::prepare (double sampleRate, int maximumBlockSize, int latency, float mix)
{
    input.setSize (2, juce::jmax (1, maximumBlockSize));
    input.clear();
    latencySamples = juce::jmax (0, latency);
    // Room for at least 100 ms, 4800 samples at 48 kHz, or the latency if that is longer.
    inputDelay.prepare (2, juce::jmax (latencySamples, (int) (sampleRate * 0.1)));

    fadeDb.reset (sampleRate, 0.05);
    fadeDb.setCurrentAndTargetValue (-100.0f);

    mixRamp.reset (sampleRate, 0.005);
    mixRamp.setCurrentAndTargetValue (mix);
}

void SectionMixFrame::keepInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    // Avoids reallocating, so blocks within the prepared size only change the length seen by the
    // later steps.
    input.setSize (channels, buffer.getNumSamples(), false, false, true);

    if (buffer.hasBeenCleared())
        input.clear();
    else
        for (int c = 0; c < channels; ++c)
            input.copyFrom (c, 0, buffer, c, 0, buffer.getNumSamples());

    if (latencySamples > 0)
        inputDelay.process (input, input.getNumSamples(), latencySamples);

    // Starts the fade on the first block after prepare; later calls set the same target and leave
    // the ramp alone.
    fadeDb.setTargetValue (0.0f);
}

void SectionMixFrame::applyMix (juce::AudioBuffer<float>& buffer, float mix) noexcept
{
    // Fully wet and at rest costs nothing; every new mix ramps from where the last one ended.
    if (mix == 1.0f && ! mixRamp.isSmoothing() && mixRamp.getCurrentValue() == 1.0f)
        return;

    setTargetUnlessNearlyEqual (mixRamp, mix);

    const auto n = buffer.getNumSamples();
    const auto m0 = mixRamp.getCurrentValue();
    const auto m1 = mixRamp.skip (n);

    for (int c = 0; c < juce::jmin (buffer.getNumChannels(), input.getNumChannels()); ++c)
    {
        // The two gains add up to 1 at every sample: a mix of 0.25 keeps a quarter of the output
        // and adds three quarters of the input.
        buffer.applyGainRamp (c, 0, n, m0, m1);
        buffer.addFromWithRamp (c, 0, input.getReadPointer (c), n, 1.0f - m0, 1.0f - m1);
    }
}

void SectionMixFrame::applyFade (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto g0 = SectionMixFrameGain::forDb (fadeDb.getCurrentValue());
    // The ramp moves in dB, but within a block the gain goes linearly between its end points. At
    // 48 kHz a first block of 480 samples goes from -100 to -80 dB, a gain of 0 to 0.0001.
    const auto g1 = SectionMixFrameGain::forDb (fadeDb.skip (n));

    if (g0 == 1.0f && g1 == 1.0f)
        return;

    for (int c = 0; c < juce::jmin (buffer.getNumChannels(), input.getNumChannels()); ++c)
    {
        buffer.applyGainRamp (c, 0, n, g0, g1);
        buffer.addFromWithRamp (c, 0, input.getReadPointer (c), n, 1.0f - g0, 1.0f - g1);
    }
}
