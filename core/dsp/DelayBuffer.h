#pragma once

#include <juce_dsp/juce_dsp.h>

/** A two-channel ring into which short grains of audio are summed ahead of time, and out of which
    a running signal collects them one sample at a time.

    A grain is a stretch of a source buffer read at a variable rate (which shifts its pitch) and
    faded linearly from its gain down to zero. The ring is ten grains long, so a grain never wraps
    onto its own start, and every ring sample is consumed once: process reads it and clears it, so
    grains added later at the same place start from silence.

    Threads: construction and prepare allocate (message thread, while no block runs); addGrain and
    process run on the audio thread and never allocate.
*/
class DelayBuffer
{
public:
    /** A ring of 20000 samples, for grains of up to 2000 samples, usable before prepare. */
    DelayBuffer();

    //==============================================================================
    /** Sizes the ring for grains of up to newMaxDelay samples (ten of them), clears it and
        restarts it at position 0. Lengths are kept within 50 .. 200000 samples. Allocates.
    */
    void prepare (int newMaxDelay);

    /** Sums one grain of source (its first two channels) into the ring, starting at the sample the
        next processed sample collects.

        The grain reads source from startPos on, moving by rate per sample and interpolating
        linearly, for at most maxDelay samples, and ends where the read position leaves the source.
        It is dropped when the start lies outside the source, the gain is below 0.0001, |rate| is
        below 0.001, any value is not finite, or fewer than 50 samples remain.
    */
    void addGrain (double startPos, const juce::AudioBuffer<float>& source, float gain, float rate) noexcept;

    /** Mixes the ring into the whole buffer in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Mixes the ring into the block in place: out = g * in + ring, then the ring sample is cleared.
        Channels beyond the ring's two are left untouched.
    */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    //==============================================================================
    int getMaxDelay() const noexcept             { return maxDelay; }
    int getRingLength() const noexcept           { return ring.getNumSamples(); }
    int getWritePosition() const noexcept        { return writePos; }

    /** Gain in dB for the signal passing through; -100 or lower mutes it. */
    float gainDb = 0.0f;

private:
    //==============================================================================
    juce::AudioBuffer<float> ring;
    int writePos = 0;
    int maxDelay = 2000;

    JUCE_LEAK_DETECTOR (DelayBuffer)
};
