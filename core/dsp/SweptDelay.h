#pragma once

#include "core/dsp/ModulatedDelayReader.h"

#include <array>

/** A stereo delay ring read back at a delay that an LFO sweeps: the delay line of the vibrato and
    the chorus.

    Each block is written into the ring first; then, for output sample i, the delay behind input
    sample i is d = ramp * (1 - s * lfo[i]), where ramp moves linearly from the last block's depth
    to this block's, and s is 1 (channel 1: -1 when its sweep is inverted). The readers take the
    tap at the position of sample i - 1, so a depth of 0 gives the input delayed by one sample.
    Positions are kept as delays, so the ring's wrap never shows in the reading speed. A depth the
    ring cannot hold is cut to the longest delay that it can.

    Threads: prepare on the owner's preparing thread; process on the audio thread, where it
    never allocates (blocks up to the prepared size).
*/
class SweptDelay
{
public:
    SweptDelay() = default;

    //==============================================================================
    /** Sizes the ring (2 channels of ringLength samples) and the position steps for blocks up to
        maxBlockSize, turns the readers' speed-dependent low-pass on or off, and clears everything.
    */
    void prepare (int ringLength, int maxBlockSize, bool lowPass);

    /** Writes input (1 or 2 channels, at most the prepared block size) into the ring and reads
        the swept taps into wet's first as many channels. depth is in samples.
    */
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& wet,
                  const float* lfo, float depth, bool invertSecondChannel) noexcept;

    int getRingLength() const noexcept                         { return ring.getNumSamples(); }

    /** The largest depth the ring holds for the prepared block size. */
    float getMaxDepth() const noexcept                         { return maxDepth; }

    /** The last depth used (samples), the start of the next block's ramp. */
    float getLastDepth() const noexcept                        { return lastDepth; }

    /** The delay (samples) behind the input of the last output sample of the last block. */
    double getLastDelay (int channel) const noexcept           { return lastDelay[(size_t) juce::jlimit (0, 1, channel)]; }

private:
    juce::AudioBuffer<float> ring;
    std::array<ModulatedDelayReader, 2> readers;
    std::array<juce::Array<float>, 2> increments;
    std::array<double, 2> lastDelay {};
    int writePos = 0, maxBlock = 0;
    float lastDepth = 0.0f, maxDepth = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweptDelay)
};
