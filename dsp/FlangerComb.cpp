/*
 * Each sample reads the ring a swept distance behind the write position, then writes the input
 * plus the fed-back read at that position. The wet samples gather in workBuffer and get their
 * spread there after the loop, so the feedback never carries the spread. The input is mixed with
 * them last, because the loop still reads it dry. The ring, writePos and lastDepth carry the sound
 * from one block to the next.
 */
#include "dsp/FlangerComb.h"

#include <cmath>

namespace FlangerCombInterpolation
{
    /** The Catmull-Rom cubic through x0 .. x3 at t (0..1) between x1 and x2. */
    inline float catmullRom (float xm1, float x0, float x1, float x2, float t) noexcept
    {
        const auto c1 = 0.5f * (x1 - xm1);
        const auto c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
        const auto c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
        return ((c3 * t + c2) * t + c1) * t + x0;
    }
}

//==============================================================================
void FlangerComb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    // The longest delay, plus the interpolation's two samples on either side.
    const auto longest = (int) std::ceil (sampleRate * (baseDelayMs + maxDepthMs) / 1000.0);
    // At 44100 Hz the longest delay is 948.15 samples, rounded up to 949, so the ring holds 953.
    delayRing.setSize (2, longest + 4);
    workBuffer.setSize (2, juce::jmax (1, (int) spec.maximumBlockSize));
    reset();
}

void FlangerComb::reset() noexcept
{
    delayRing.clear();
    workBuffer.clear();
    writePos = 0;
    lastDepth = 0.0f;
}

void FlangerComb::process (juce::AudioBuffer<float>& buffer, const float* wave) noexcept
{
    using FlangerCombInterpolation::catmullRom;

    const auto n = juce::jmin (buffer.getNumSamples(), workBuffer.getNumSamples());
    const auto channels = juce::jmin (2, buffer.getNumChannels(), delayRing.getNumChannels());
    const auto length = delayRing.getNumSamples();
    const auto base = (float) (sampleRate * baseDelayMs / 1000.0);

    if (n <= 0 || channels <= 0 || length < 4)
        return;

    const auto feedback = juce::jlimit (0.0f, 0.99f, feedbackPercent / 100.0f);
    const auto longestSweep = (float) length - 3.0f - base;
    const auto depth = juce::jlimit (0.0f, longestSweep, (float) (depthMs * sampleRate / 1000.0));
    const auto half = depth * 0.5f;

    workBuffer.clear();

    for (int i = 0; i < n; ++i)
    {
        // Starts at the last block's value and stops one step short of the new one, where the next
        // block begins: from 0 to 100 over four samples gives 0, 25, 50, 75.
        const auto ramp = lastDepth + (half - lastDepth) * (float) i / (float) n;
        const auto delay = base + ramp * (1.0f - wave[i]);

        // fmod keeps the sign of a negative position: 10 - 66.15 in a ring of 953 becomes 896.85,
        // so k is 896 and t about 0.85.
        auto r = std::fmod ((float) writePos - delay, (float) length);
        r = r < 0.0f ? r + (float) length : r;
        const auto k = (int) r;
        const auto t = r - (float) k;
        const auto at = [k, length] (int offset) { return (k + offset + length) % length; };

        for (int c = 0; c < channels; ++c)
        {
            const auto* ring = delayRing.getReadPointer (c);
            const auto y = catmullRom (ring[at (-1)], ring[at (0)], ring[at (1)], ring[at (2)], t);
            workBuffer.setSample (c, i, y);
            delayRing.setSample (c, writePos, y * feedback + buffer.getSample (c, i));
        }

        writePos = writePos + 1 == length ? 0 : writePos + 1;
    }

    lastDepth = half;

    if (channels == 2)
        applySpread (n);

    for (int c = 0; c < channels; ++c)
    {
        buffer.applyGain (c, 0, n, 0.5f);
        buffer.addFrom (c, 0, workBuffer, c, 0, n, 0.5f);
    }
}

void FlangerComb::applySpread (int n) noexcept
{
    const auto s = spreadPercent / 100.0f;

    if (s == 1.0f)
        return;

    auto* left = workBuffer.getWritePointer (0);
    auto* right = workBuffer.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        const auto mid = (left[i] + right[i]) * 0.5f;
        // With s = 1.5, left 1 and right 0 give mid 0.5 and side -0.75, hence 1.25 and -0.25.
        const auto side = (right[i] - left[i]) * 0.5f * s;
        left[i] = mid - side;
        right[i] = mid + side;
    }
}
