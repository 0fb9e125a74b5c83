#include "core/dsp/CircularRampCopy.h"

namespace
{
    /** The gain of block sample index within an n-sample ramp from startGain to endGain. */
    float rampGainAt (int index, int n, float startGain, float endGain) noexcept
    {
        return startGain + (endGain - startGain) * (float) index / (float) n;
    }

    /** Splits an n-sample ramp from startGain to endGain into the contiguous runs of a ring that
        starts at position, wrapping to 0 as often as needed, and hands each run to copyRun
        (block offset, ring position, length, gain at its start, gain at its end).
    */
    template <typename CopyRun>
    void forEachRingRun (int position, int n, int ringLength, float startGain, float endGain, CopyRun&& copyRun) noexcept
    {
        for (int done = 0; done < n;)
        {
            const auto length = juce::jmin (n - done, ringLength - position);
            copyRun (done, position, length,
                     rampGainAt (done, n, startGain, endGain),
                     rampGainAt (done + length, n, startGain, endGain));
            done += length;
            position = 0;
        }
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

    const auto position = ((writePos % ringLength) + ringLength) % ringLength;

    forEachRingRun (position, n, ringLength, startGain, endGain,
                    [&] (int done, int at, int length, float g0, float g1)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            ring.copyFromWithRamp (channel, at, source.getReadPointer (channel, done), length, g0, g1);
    });
}

namespace
{
    /** Reads a ramped block from the ring into dest, replacing or adding to what dest holds. */
    template <bool addToDest>
    void readRingWithRamp (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& ring,
                           int readPos, float startGain, float endGain) noexcept
    {
        const auto ringLength = ring.getNumSamples();
        const auto n = dest.getNumSamples();
        const auto numChannels = juce::jmin (ring.getNumChannels(), dest.getNumChannels());

        if (readPos < 0 || readPos >= ringLength || n <= 0 || numChannels <= 0)
            return;

        jassert (n <= ringLength);

        forEachRingRun (readPos, n, ringLength, startGain, endGain,
                        [&] (int done, int at, int length, float g0, float g1)
        {
            for (int channel = 0; channel < numChannels; ++channel)
            {
                if constexpr (addToDest)
                    dest.addFromWithRamp (channel, done, ring.getReadPointer (channel, at), length, g0, g1);
                else
                    dest.copyFromWithRamp (channel, done, ring.getReadPointer (channel, at), length, g0, g1);
            }
        });
    }
}

void readCircularWithRamp (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& ring,
                           int readPos, float startGain, float endGain) noexcept
{
    readRingWithRamp<false> (dest, ring, readPos, startGain, endGain);
}

void addFromCircularWithRamp (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& ring,
                              int readPos, float startGain, float endGain) noexcept
{
    readRingWithRamp<true> (dest, ring, readPos, startGain, endGain);
}

void addIntoCircularWithRamp (juce::AudioBuffer<float>& ring, int writePos,
                              const juce::AudioBuffer<float>& source,
                              float startGain, float endGain) noexcept
{
    const auto ringLength = ring.getNumSamples();
    const auto n = source.getNumSamples();
    const auto numChannels = juce::jmin (ring.getNumChannels(), source.getNumChannels());

    if (writePos < 0 || writePos >= ringLength || n <= 0 || numChannels <= 0)
        return;

    jassert (n <= ringLength);

    forEachRingRun (writePos, n, ringLength, startGain, endGain,
                    [&] (int done, int at, int length, float g0, float g1)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            ring.addFromWithRamp (channel, at, source.getReadPointer (channel, done), length, g0, g1);
    });
}
