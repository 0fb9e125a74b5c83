/*
 * Writes each block into a ring, then gives one reader per channel a start position and a list of
 * position steps worked out from the LFO. writePos, lastDepth and lastDelay carry the ramp and the
 * taps into the next block. Until prepare has run, process returns without touching wet.
 */
#include "core/dsp/SweptDelay.h"

#include "core/dsp/CircularRampCopy.h"

#include <cmath>

void SweptDelay::prepare (int ringLength, int maxBlockSize, bool lowPass)
{
    maxBlock = juce::jmax (1, maxBlockSize);
    // The four spare samples keep maxDepth at 1 or more, however short the requested ring.
    ring.setSize (2, juce::jmax (ringLength, maxBlock + 4));
    ring.clear();

    // The oldest sample still in the ring after a block is written lies L - n behind its end.
    maxDepth = 0.5f * (float) (ring.getNumSamples() - maxBlock - 2);

    for (size_t c = 0; c < readers.size(); ++c)
    {
        readers[c].filterOn = lowPass;
        readers[c].reset (0.0f);
        increments[c].clearQuick();
        increments[c].ensureStorageAllocated (maxBlock);
        lastDelay[c] = 0.0;
    }

    writePos = 0;
    lastDepth = 0.0f;
}

void SweptDelay::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& wet,
                          const float* lfo, float depth, bool invertSecondChannel) noexcept
{
    const auto n = juce::jmin (input.getNumSamples(), wet.getNumSamples(), maxBlock);
    const auto channels = juce::jmin (2, input.getNumChannels(), wet.getNumChannels());
    const auto length = ring.getNumSamples();

    if (n <= 0 || channels <= 0 || length == 0)
        return;

    // An LFO value of -1 doubles the depth, so maxDepth is half the usable ring: 1000 samples with
    // blocks of 100 give 449.
    depth = std::isfinite (depth) ? juce::jlimit (0.0f, maxDepth, depth) : 0.0f;

    const juce::AudioBuffer<float> block (const_cast<float* const*> (input.getArrayOfReadPointers()), channels, n);
    writeCircularWithRamp (ring, writePos, block, 1.0f, 1.0f);

    const auto step = (double) (depth - lastDepth) / n;

    for (int c = 0; c < channels; ++c)
    {
        const auto sign = (c == 1 && invertSecondChannel) ? -1.0 : 1.0;
        auto& inc = increments[(size_t) c];
        inc.clearQuick();
        inc.resize (n);
        auto* steps = inc.getRawDataPointer();

        // The tap of output sample 0 is where the last block's last sample was read.
        auto start = std::fmod ((double) writePos - 1.0 - lastDelay[(size_t) c], (double) length);
        // fmod keeps the sign: writePos 0 with no delay gives -1, which becomes length - 1.
        start = start < 0.0 ? start + length : start;

        auto previous = lastDelay[(size_t) c];

        for (int i = 0; i < n; ++i)
        {
            const auto ramp = (double) lastDepth + step * i;
            const auto delay = ramp * (1.0 - sign * (double) lfo[i]);
            // A growing delay slows the tap: from 10 to 10.25 samples, it moves on by 0.75.
            steps[i] = (float) (1.0 - (delay - previous));
            previous = delay;
        }

        // A non-finite delay must not reach the next block's start position.
        lastDelay[(size_t) c] = std::isfinite (previous) ? previous : 0.0;
        readers[(size_t) c].read (wet.getWritePointer (c), ring.getReadPointer (c), length, (float) start, inc, true);
    }

    writePos = (writePos + n) % length;
    lastDepth = depth;
}
