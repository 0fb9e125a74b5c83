/*
 * Copies blocks into and out of a ring buffer under a linear gain ramp, splitting a copy at the
 * ring's end while the ramp runs on unbroken. Both functions replace the target's samples and
 * don't mix into them, and the caller keeps track of the positions.
 */
#include "effects/processors/dsp/CircularRampCopy.h"

namespace
{
    /** The gain of block sample index within an n-sample ramp from startGain to endGain. */
    float rampGainAt (int index, int n, float startGain, float endGain) noexcept
    {
        // endGain belongs to index n, one past the last sample, so a next block starting at that
        // gain continues without a repeated step. Four samples from 0 to 1 get 0, 0.25, 0.5 and
        // 0.75.
        return startGain + (endGain - startGain) * (float) index / (float) n;
    }
}

//==============================================================================
void writeCircularWithRamp (juce::AudioBuffer<float>& ring, int writePos,
                            const juce::AudioBuffer<float>& source,
                            float startGain, float endGain) noexcept
{
    const auto ringLength = ring.getNumSamples();
    const auto n = source.getNumSamples();
    const auto numChannels = juce::jmin (ring.getNumChannels(), source.getNumChannels());

    if (ringLength <= 0 || n <= 0 || numChannels <= 0)
        return;

    // Callers keep their blocks no longer than the ring and their positions inside it.
    jassert (writePos >= 0 && n <= ringLength);

    // The second modulo brings negative positions into range: -30 in a ring of 100 becomes 70.
    auto position = ((writePos % ringLength) + ringLength) % ringLength;

    // With a ring of 8, position 6 and 4 samples ramped from 0 to 1, the first pass fills slots 6
    // and 7 from gain 0 towards 0.5, and the second fills slots 0 and 1 from 0.5 towards 1.
    for (int done = 0; done < n;)
    {
        const auto length = juce::jmin (n - done, ringLength - position);
        const auto partStart = rampGainAt (done, n, startGain, endGain);
        const auto partEnd = rampGainAt (done + length, n, startGain, endGain);

        for (int channel = 0; channel < numChannels; ++channel)
            ring.copyFromWithRamp (channel, position, source.getReadPointer (channel, done),
                                   length, partStart, partEnd);

        done += length;
        position = 0;
    }
}

void readCircularWithRamp (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& ring,
                           int readPos, float startGain, float endGain) noexcept
{
    const auto ringLength = ring.getNumSamples();
    const auto n = dest.getNumSamples();
    const auto numChannels = juce::jmin (ring.getNumChannels(), dest.getNumChannels());

    // Unlike the writer, which wraps its position, the reader gives up on one outside the ring and
    // leaves dest untouched. An empty ring is caught here too, as no position is below 0 and at
    // least 0 at once.
    if (readPos < 0 || readPos >= ringLength || n <= 0 || numChannels <= 0)
        return;

    jassert (n <= ringLength);

    auto position = readPos;

    for (int done = 0; done < n;)
    {
        const auto length = juce::jmin (n - done, ringLength - position);
        const auto partStart = rampGainAt (done, n, startGain, endGain);
        const auto partEnd = rampGainAt (done + length, n, startGain, endGain);

        for (int channel = 0; channel < numChannels; ++channel)
            dest.copyFromWithRamp (channel, done, ring.getReadPointer (channel, position),
                                   length, partStart, partEnd);

        done += length;
        position = 0;
    }
}
