#pragma once

#include "effects/processors/eq/FlowFilterProcessor.h"

/** One line of the delay: a ten-second stereo ring of the input, one tap per block read at the
    line's delay time plus offset (crossfaded over one block when the time changes), feedback of
    the tap into the ring before the filter, and the line's own flow filter on the tap.

    Echoes of an input at time T come at T + offset + m x delay (m = 1, 2, ...). The shortest delay
    is one block.

    Threads: everything here runs on the owner's audio thread, except prepare (the owner's
    prepare) and the construction of the filter (the message thread). Nothing allocates after
    prepare as long as blocks are no longer than the prepared size.
*/
struct DelayLine
{
    DelayLine();

    static constexpr double ringSeconds = 10.0;

    /** Sizes the ring to ten seconds and the tap to a block (keeping their contents when the
        sizes do not change) and prepares the filter.
    */
    void prepare (double sampleRate, int blockSize);

    /** Clears the ring, the tap and the gains and resets the filter. Audio thread. */
    void reset() noexcept;

    /** Writes a block of input (a mono block goes to both channels) where the next block goes and
        moves the write position on by the block. Returns the position the block was written at.
    */
    int writeInput (const juce::AudioBuffer<float>& input) noexcept;

    /** Reads this block's tap into work (n samples) for a block written at writeStart: the tap at
        the current delay, faded in from the tap at the previous delay when the delay changed.
    */
    void readTap (int writeStart, int n) noexcept;

    /** Adds the tap back into the ring at the block's write position less the offset, the gain
        ramping from the last block's to feedback.
    */
    void feedBack (int writeStart, float feedback) noexcept;

    /** Adds the tap, summed to mono, into the first two channels of output with gains ramping
        from the last block's to the targets (left, right).
    */
    void addToOutput (juce::AudioBuffer<float>& output, const float targets[2]) noexcept;

    /** A line that sits out a block plays nothing: its next block fades in from silence. */
    void silence() noexcept;

    int getRingLength() const noexcept                        { return ring.getNumSamples(); }

    //==============================================================================
    FlowFilterProcessor filter;
    float lastFeedbackGain = 0.0f;
    double delaySamples = 1000.0;
    double offsetSamples = 0.0;
    double prevDelaySamples = 1000.0;
    juce::AudioBuffer<float> ring { 2, 10240 };
    juce::AudioBuffer<float> work { 2, 512 };
    double writePos = 0.0;
    double lastPanGain[2] = { 0.0, 0.0 };

private:
    int ringPosition (double position) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (DelayLine)
};
