/*
 * Keeps a circular history of the input and plays it back late, with every ring index wrapped by
 * ringPosition. Within a block the order is writeInput, readTap, feedBack, then addToOutput: the
 * write overwrites the ring where feedback may land, and the last two consume the tap that readTap
 * leaves in work. The previous block's gains and delay are remembered so that a change in them is
 * ramped instead of stepped.
 */
#include "effects/processors/time/DelayLine.h"

#include "core/dsp/CircularRampCopy.h"

#include <cmath>

DelayLine::DelayLine()
{
    // A newly sized AudioBuffer holds undefined samples, so both are zeroed before anything is
    // read from them.
    ring.clear();
    work.clear();
    filter.enabledParam.setPlainValue (1.0f);
    filter.setFilterMode (FilterModes::bandPass);
    filter.loadDefaultPresetOnPrepare = false;
}

//==============================================================================
void DelayLine::prepare (double sampleRate, int blockSize)
{
    const auto ringLength = (int) (sampleRate * ringSeconds);

    if (ring.getNumSamples() != ringLength)
    {
        ring.setSize (2, ringLength);
        ring.clear();
        writePos = 0.0;
    }

    if (work.getNumSamples() != blockSize)
    {
        work.setSize (2, blockSize);
        work.clear();
    }

    filter.loadDefaultPresetOnPrepare = false;
    filter.prepareToPlay (sampleRate, blockSize);
}

void DelayLine::reset() noexcept
{
    ring.clear();
    work.clear();
    silence();
    filter.filter.reset();
}

void DelayLine::silence() noexcept
{
    lastPanGain[0] = lastPanGain[1] = 0.0;
    lastFeedbackGain = 0.0f;
}

//==============================================================================
int DelayLine::ringPosition (double position) const noexcept
{
    const auto length = (juce::int64) ring.getNumSamples();

    if (length <= 0)
        return 0;

    // The % operator keeps the sign of its left side, so a position before the start comes out
    // negative and needs the length added: with 1000 samples, -250 becomes 750.
    const auto p = (juce::int64) std::floor (position) % length;
    return (int) (p < 0 ? p + length : p);
}

int DelayLine::writeInput (const juce::AudioBuffer<float>& input) noexcept
{
    const auto n = input.getNumSamples();
    const auto writeStart = ringPosition (writePos);

    // A mono block feeds both sides of the ring, so the right side never replays old audio.
    const float* channels[2] = { input.getReadPointer (0), input.getReadPointer (juce::jmin (1, input.getNumChannels() - 1)) };
    const juce::AudioBuffer<float> stereo (const_cast<float* const*> (channels), 2, n);

    writeCircularWithRamp (ring, writeStart, stereo, 1.0f, 1.0f);
    writePos = (double) ringPosition ((double) writeStart + n);
    return writeStart;
}

void DelayLine::readTap (int writeStart, int n) noexcept
{
    jassert (work.getNumSamples() == n);

    // The shortest delay is one block: the tap never reads what this block wrote.
    delaySamples = juce::jmax (delaySamples, (double) n);

    const auto changed = delaySamples != prevDelaySamples;
    // With a delay of 1000 and an offset of 200, input written at 0 is read when writeStart is
    // 1200. feedBack puts it at 1200 - 200 = 1000, so it is read again at 2200, one delay later.
    readCircularWithRamp (work, ring, ringPosition (writeStart - delaySamples - offsetSamples), changed ? 0.0f : 1.0f, 1.0f);

    if (changed)
    {
        addFromCircularWithRamp (work, ring, ringPosition (writeStart - prevDelaySamples - offsetSamples), 1.0f, 0.0f);
        prevDelaySamples = delaySamples;
    }
}

void DelayLine::feedBack (int writeStart, float feedback) noexcept
{
    addIntoCircularWithRamp (ring, ringPosition (writeStart - offsetSamples), work, lastFeedbackGain, feedback);
    lastFeedbackGain = feedback;
}

void DelayLine::addToOutput (juce::AudioBuffer<float>& output, const float targets[2]) noexcept
{
    const auto n = work.getNumSamples();
    const auto* left = work.getReadPointer (0);
    const auto* right = work.getReadPointer (1);

    for (int k = 0; k < juce::jmin (2, output.getNumChannels()); ++k)
    {
        const auto start = (float) lastPanGain[k];
        // The ramp ends one step short of the target, which the next block starts from: 0 to 1
        // over four samples gives 0, 0.25, 0.5, 0.75.
        const auto step = (targets[k] - start) / (float) n;
        auto* out = output.getWritePointer (k);

        for (int i = 0; i < n; ++i)
            out[i] += (left[i] + right[i]) * (start + step * (float) i);

        lastPanGain[k] = targets[k];
    }
}
