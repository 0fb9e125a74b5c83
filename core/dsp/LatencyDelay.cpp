/*
 * Delays a buffer in place by writing each piece into a ring and reading it back from delay
 * samples earlier. process limits its arguments and cuts the block into pieces that fit the ring's
 * spare room; processPiece copies each one and advances the shared write position. Until prepare
 * has sized the ring, process leaves the buffer as it is.
 */
#include "core/dsp/LatencyDelay.h"

//==============================================================================
void LatencyDelay::prepare (int maxChannels, int maxDelay)
{
    maxDelaySamples = juce::jmax (0, maxDelay);
    ring.setSize (juce::jmax (1, maxChannels), maxDelaySamples + pieceLength);
    reset();
}

void LatencyDelay::reset() noexcept
{
    ring.clear();
    writePos = 0;
}

void LatencyDelay::process (juce::AudioBuffer<float>& buffer, int numSamples, int delay) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), ring.getNumChannels());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    delay = juce::jlimit (0, maxDelaySamples, delay);

    // An unprepared ring has length 0, which would make the modulo in processPiece divide by zero.
    if (numChannels == 0 || ring.getNumSamples() == 0)
        return;

    // A block of 2500 goes as 1024, 1024 and 452.
    for (int start = 0; start < numSamples; start += pieceLength)
        processPiece (buffer, numChannels, start, juce::jmin (pieceLength, numSamples - start), delay);
}

void LatencyDelay::processPiece (juce::AudioBuffer<float>& buffer, int numChannels, int start, int numSamples,
                                 int delay) noexcept
{
    const auto length = ring.getNumSamples();
    const auto firstWrite = juce::jmin (numSamples, length - writePos);
    // Adding length keeps the left side of % from going negative: with a length of 1124, writePos
    // 50 and delay 100, reading starts at 1074. A delay of 0 reads back what was just written.
    const auto readPos = (writePos - delay + length) % length;
    const auto firstRead = juce::jmin (numSamples, length - readPos);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* line = ring.getWritePointer (c);
        auto* data = buffer.getWritePointer (c, start);

        // In behind the line's newest samples, then out from delay samples back: the ring is
        // longer than the delay by a whole piece, so nothing is overwritten before it is read.
        juce::FloatVectorOperations::copy (line + writePos, data, firstWrite);
        // Copies nothing when the piece fits before the ring's end.
        juce::FloatVectorOperations::copy (line, data + firstWrite, numSamples - firstWrite);

        juce::FloatVectorOperations::copy (data, line + readPos, firstRead);
        juce::FloatVectorOperations::copy (data + firstRead, line, numSamples - firstRead);
    }

    // Moved only after the channel loop, because all channels share this position.
    writePos = (writePos + numSamples) % length;
}
