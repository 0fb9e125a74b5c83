/*
 * Sums faded, resampled grains into a ring ahead of the play position and mixes that ring into the
 * passing signal. addGrain and process share writePos: a grain starts at it, and process collects
 * from it, clears what it took and moves it on. A grain therefore sounds from the first sample of
 * the next process call, and grains added between two calls start together.
 */
#include "core/dsp/DelayBuffer.h"

#include <cmath>

namespace
{
    constexpr int numRingChannels = 2;
    constexpr int grainsPerRing = 10;
    constexpr int shortestGrain = 50;
    constexpr int longestGrain = 200000;
}

//==============================================================================
DelayBuffer::DelayBuffer()
    : ring (numRingChannels, grainsPerRing * 2000)
{
    ring.clear();
}

void DelayBuffer::prepare (int newMaxDelay)
{
    // The clamp keeps the ring at 500 samples or more, so the modulo by its length never divides
    // by zero.
    maxDelay = juce::jlimit (shortestGrain, longestGrain, newMaxDelay);
    ring.setSize (numRingChannels, grainsPerRing * maxDelay);
    ring.clear();
    writePos = 0;
    // Preparing also puts the gain back to 0 dB, so a caller that wants another gain sets it
    // afterwards.
    gainDb = 0.0f;
}

//==============================================================================
void DelayBuffer::addGrain (double startPos, const juce::AudioBuffer<float>& source, float gain, float rate) noexcept
{
    const auto length = source.getNumSamples();
    const auto numChannels = juce::jmin (numRingChannels, source.getNumChannels());
    const auto ringLength = ring.getNumSamples();

    // An empty source fails here too, since a startPos of 0 is already at its length. A negative
    // gain is dropped, but a negative rate passes and reads the source backwards.
    if (! std::isfinite (startPos) || ! std::isfinite (gain) || ! std::isfinite (rate)
         || startPos < 0.0 || startPos >= (double) length
         || gain < 0.0001f || std::abs (rate) < 0.001f || numChannels == 0)
        return;

    auto grainLength = (float) maxDelay;

    // The length is cut to the samples after startPos, whatever the rate: a source of 1000 started
    // at 900 leaves 100.
    if ((double) grainLength + startPos >= (double) length)
        grainLength = (float) ((double) length - startPos);

    if (grainLength < (float) shortestGrain)
        return;

    auto p = (float) startPos;

    for (int i = 0; (float) i < grainLength; ++i)
    {
        // The grain ends where its read position leaves the source.
        if (p < 0.0f || p + 1.0f > (float) (length - 1))
            break;

        // For a length of 100 and a gain of 0.5, this runs from 0.5 at i = 0 to 0 at i = 99. The
        // 50-sample minimum keeps the divisor well above zero.
        const auto fade = (1.0f - (float) i / (grainLength - 1.0f)) * gain;
        const auto below = (int) std::floor (p);
        const auto above = (int) std::ceil (p);
        const auto t = p - (float) below;
        // A grain spans at most maxDelay samples, a tenth of the ring, so wrapping never brings it
        // back to its own start.
        const auto ringIndex = (writePos + i) % ringLength;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* samples = source.getReadPointer (channel);
            // At a whole p, below and above are the same index and t is 0, so the sample comes
            // through unchanged.
            const auto value = std::lerp (samples[below], samples[above], t);
            ring.getWritePointer (channel)[ringIndex] += value * fade;
        }

        p += rate;
    }
}

//==============================================================================
void DelayBuffer::process (juce::AudioBuffer<float>& buffer) noexcept
{
    process (juce::dsp::AudioBlock<float> (buffer));
}

void DelayBuffer::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    const auto numChannels = juce::jmin (numRingChannels, (int) block.getNumChannels());
    const auto ringLength = ring.getNumSamples();
    // A gain of 0 dB gives exactly 1, which skips the multiply below; -6 dB gives about 0.501.
    const auto gain = ! std::isfinite (gainDb) ? 1.0f
                    : gainDb <= -100.0f ? 0.0f
                    : std::pow (10.0f, 0.05f * gainDb);

    for (int done = 0; done < numSamples;)
    {
        // Each run stops at the ring's end: from position 19900 of 20000, a block of 256 goes as
        // 100 and then 156.
        const auto length = juce::jmin (numSamples - done, ringLength - writePos);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* out = block.getChannelPointer ((size_t) channel) + done;
            auto* stored = ring.getWritePointer (channel, writePos);

            if (gain != 1.0f)
                juce::FloatVectorOperations::multiply (out, gain, length);

            // Added after the gain, so gainDb scales only the passing signal and not the grains.
            juce::FloatVectorOperations::add (out, stored, length);
            juce::FloatVectorOperations::clear (stored, length);
        }

        done += length;
        writePos = (writePos + length) % ringLength;
    }
}
