#pragma once

#include "core/dsp/LatencyDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The frame around one section of an effect (the ring modulator's flanger, chorus and widener):
    the section's output is mixed with its input by the section's own "Mix", and it fades in from
    its input over 50 ms the first time it runs after prepare, as an effect does in its own slot.

    The input is kept before the section runs and held back by the section's latency, so dry and
    wet line up. The mix moves to a new value in a 5 ms ramp (in either direction); the fade is a
    ramp in dB from -100 dB to 0 dB, applied as a crossfade with the input.

    Threads: prepare on the owner's preparing thread (allocates); process on the audio thread,
    never allocating, for blocks up to the prepared size.
*/
class SectionMixFrame
{
public:
    /** Prepares for blocks up to maximumBlockSize of at most two channels, a section that delays
        its output by latency samples, and the mix (0..1) the ramp starts from.
    */
    void prepare (double sampleRate, int maximumBlockSize, int latency, float mix);

    /** Runs the section (a callable taking the buffer) over the buffer in place, then mixes its
        output with the kept input at mix (0..1) and applies the fade.
    */
    template <typename Section>
    void process (juce::AudioBuffer<float>& buffer, float mix, Section&& section) noexcept
    {
        keepInput (buffer);
        section (buffer);
        applyMix (buffer, mix);
        applyFade (buffer);
    }

private:
    void keepInput (const juce::AudioBuffer<float>& buffer) noexcept;
    void applyMix (juce::AudioBuffer<float>& buffer, float mix) noexcept;
    void applyFade (juce::AudioBuffer<float>& buffer) noexcept;

    juce::AudioBuffer<float> input;
    LatencyDelay inputDelay;
    int latencySamples = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> fadeDb, mixRamp;
};
