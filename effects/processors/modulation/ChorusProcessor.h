#pragma once

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "core/dsp/SweptDelay.h"

#include <atomic>
#include "effects/processors/modulation/EmbeddedLFO.h"

/** The chorus ("Chorus", type 15): the input plus a copy read back from a one-second ring at a
    delay its LFO sweeps, through the readers' speed-dependent low-pass; out = 0.7 x in + 0.7 x wet.

    "Depth" is the LFO's amplitude a and also scales the delay: the tap lies "Delay" x a x
    (1 - a x wave) behind the input, centred on a x "Delay" and swinging by a^2 x "Delay" either
    way. With "Stereo" on, channel 1 follows the LFO inverted (half a cycle of the sine away), so
    the two channels' delays move in opposite directions.

    While disabled the block passes unchanged. A one-channel block is written on channel 0 only.

    Threads: parameters on the message thread; processInternal on the audio thread, reading the
    parameters once per block, never allocating.
*/
class ChorusProcessor final : public InternalPlugin
{
public:
    ChorusProcessor();
    ~ChorusProcessor() override;

    static constexpr int typeId = 15;

    enum ParameterIndex { mixIndex, freqIndex, delayIndex, depthIndex, stereoIndex };

    //==============================================================================
    const juce::String getName() const override              { return "Chorus"; }
    void prepareToProcess (double sampleRate, int blockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;

    juce::Component* createProcessorUI() override            { return createChorusPanel (*this); }

    /** The editor opens in its own colour scheme (seeded yellow toward violet). */
    juce::AudioProcessorEditor* createEditor() override;

    //==============================================================================
    EmbeddedLFO lfo;
    const SweptDelay& getDelay() const noexcept              { return delay; }

    /** For the editor (any thread): the delay of channel 0's tap at the last block's end and the
        ring's length, in samples.
    */
    float getDisplayDelay() const noexcept                   { return displayDelay.load (std::memory_order_relaxed); }
    int getDisplayRingLength() const noexcept                { return displayRingLength.load (std::memory_order_relaxed); }

    static constexpr float dryGain = 0.7f, wetGain = 0.7f;

private:
    SweptDelay delay;
    std::atomic<float> displayDelay { 0.0f };
    std::atomic<int> displayRingLength { 0 };
    juce::AudioBuffer<float> workBuffer { 2, 512 };
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusProcessor)
};
