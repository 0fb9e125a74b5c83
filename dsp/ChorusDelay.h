#pragma once

#include "core/dsp/SweptDelay.h"

#include <juce_dsp/juce_dsp.h>

/** The chorus's sound: the input plus a copy read back from a one-second ring at a delay that a
    wave sweeps, through the readers' speed-dependent low-pass; out = 0.7 x in + 0.7 x wet.

    The depth (0..100 %) scales the delay: the tap lies delay x depth x (1 - wave) behind the
    input, so an owner whose wave is also scaled by the depth centres the tap on depth x delay.
    With stereo on, channel 1 follows the wave inverted. It has no parameters and no transport: its
    owner hands it the settings and the wave of each block.

    Threads: prepare and reset on the owner's preparing thread (reset allocates nothing once
    prepared); the setters and process on the audio thread, never allocating.
*/
class ChorusDelay
{
public:
    static constexpr float dryGain = 0.7f, wetGain = 0.7f;

    /** A one-second ring at the rate, and room for the largest block (two channels). */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the ring and the sweep. */
    void reset();

    void setDelayMs (float milliseconds) noexcept                { delayMs = milliseconds; }
    void setDepthPercent (float percent) noexcept                { depthPercent = percent; }
    void setStereo (bool shouldInvertSecondChannel) noexcept     { stereo = shouldInvertSecondChannel; }

    float getDelayMs() const noexcept                            { return delayMs; }
    bool isStereo() const noexcept                               { return stereo; }

    /** Choruses the buffer's first channels (at most two, at most the prepared block) in place;
        wave holds one value per sample.
    */
    void process (juce::AudioBuffer<float>& buffer, const float* wave) noexcept;

    int getMaximumBlockSize() const noexcept                     { return workBuffer.getNumSamples(); }
    const SweptDelay& getDelay() const noexcept                  { return delay; }

private:
    SweptDelay delay;
    juce::AudioBuffer<float> workBuffer { 2, 512 };
    double sampleRate = 44100.0;
    float delayMs = 25.0f, depthPercent = 50.0f;
    bool stereo = false;
};
