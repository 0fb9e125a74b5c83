#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A plain multichannel delay of a whole number of samples, applied to a buffer in place: it
    lines a dry copy up with a processor that delays its wet signal by its latency.

    The delay may change from block to block (a processor whose latency changes); the output then
    jumps to the new position. Threads: prepare allocates (while no block runs); process runs on
    the audio thread and never allocates.
*/
class LatencyDelay
{
public:
    LatencyDelay() = default;

    /** Makes room for up to maxChannels channels delayed by up to maxDelay samples, and clears. */
    void prepare (int maxChannels, int maxDelay);

    /** Clears the delayed samples. */
    void reset() noexcept;

    int getMaxDelay() const noexcept             { return maxDelaySamples; }

    /** Delays the first numSamples samples of the buffer's channels (at most those prepared) by
        delay samples, kept within 0 .. getMaxDelay(). Channels beyond those prepared pass as
        they are. Real-time safe.
    */
    void process (juce::AudioBuffer<float>& buffer, int numSamples, int delay) noexcept;

private:
    void processPiece (juce::AudioBuffer<float>& buffer, int numChannels, int start, int numSamples, int delay) noexcept;

    juce::AudioBuffer<float> ring;
    int writePos = 0, maxDelaySamples = 0;

    // The longest stretch written before it is read: the ring holds maxDelay + pieceLength.
    static constexpr int pieceLength = 1024;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatencyDelay)
};
