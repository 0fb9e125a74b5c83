#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** The flanger's sound: a feedback comb whose delay a wave sweeps between 1.5 ms and 1.5 ms +
    the depth, read with four-point Catmull-Rom interpolation. The delayed signal times the feedback
    is added to the input written into the ring; the wet signal's stereo image is narrowed or
    widened by the mid/side spread (100 % leaves it, 0 % makes it mono); out = 0.5 x in + 0.5 x wet.

    The ring is sized in prepare for the longest delay (1.5 ms + 20 ms) and never grows; a depth
    beyond what it holds is cut to it. The depth moves from block to block in a ramp across the
    block. It has no parameters and no transport: its owner hands it the settings and the wave of
    each block.

    Threads: prepare and reset allocate (no block may run meanwhile); the setters and process run
    on the audio thread and never allocate.
*/
class FlangerComb
{
public:
    static constexpr float baseDelayMs = 1.5f, maxDepthMs = 20.0f;

    /** Sizes the ring for the rate and the work buffer for the largest block (two channels). */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the ring and forgets the last depth. */
    void reset() noexcept;

    void setDepthMs (float milliseconds) noexcept                { depthMs = milliseconds; }
    void setFeedbackPercent (float percent) noexcept             { feedbackPercent = percent; }
    void setSpreadPercent (float percent) noexcept               { spreadPercent = percent; }

    float getDepthMs() const noexcept                            { return depthMs; }
    float getSpreadPercent() const noexcept                      { return spreadPercent; }

    /** Flanges the buffer's first channels (at most two) in place. wave holds one value (-1..1)
        per sample; the block holds at most the prepared number of samples (more are left alone).
        A one-channel block is processed on channel 0 only.
    */
    void process (juce::AudioBuffer<float>& buffer, const float* wave) noexcept;

    int getMaximumBlockSize() const noexcept                     { return workBuffer.getNumSamples(); }
    int getRingLength() const noexcept                           { return delayRing.getNumSamples(); }

private:
    void applySpread (int numSamples) noexcept;

    juce::AudioBuffer<float> delayRing { 2, 2048 }, workBuffer { 2, 512 };
    double sampleRate = 44100.0;
    int writePos = 0;
    float lastDepth = 0.0f;     // half of the last block's depth, in samples
    float depthMs = 5.0f, feedbackPercent = 5.0f, spreadPercent = 150.0f;
};
