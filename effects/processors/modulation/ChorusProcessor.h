#pragma once

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "dsp/ChorusDelay.h"
#include "effects/processors/modulation/EmbeddedLFO.h"

#include <atomic>

/** The chorus ("Chorus", type 15): the input plus a copy read back from a one-second ring at a
    delay its LFO sweeps, through the readers' speed-dependent low-pass; out = 0.7 x in + 0.7 x wet.

    "Depth" is the LFO's amplitude a and also scales the delay: the tap lies "Delay" x a x
    (1 - a x wave) behind the input, centred on a x "Delay" and swinging by a^2 x "Delay" either
    way. With "Stereo" on, channel 1 follows the LFO inverted (half a cycle of the sine away), so
    the two channels' delays move in opposite directions.

    The sound is the plain DSP piece ChorusDelay, which the processor hands its settings and the
    LFO's wave once per block. While disabled the block passes unchanged. A one-channel block is written on channel 0 only.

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
    const SweptDelay& getDelay() const noexcept              { return chorus.getDelay(); }

    /** For the editor (any thread): the delay of channel 0's tap at the last block's end and the
        ring's length, in samples.
    */
    float getDisplayDelay() const noexcept                   { return displayDelay.load (std::memory_order_relaxed); }
    int getDisplayRingLength() const noexcept                { return displayRingLength.load (std::memory_order_relaxed); }

    //==============================================================================
    /** The chorus's settings as it makes them, for owners that run a ChorusDelay of their own
        (the ring modulator's chorus section): the LFO's rate ranges and start, with "Amp" (the
        depth) at 50 %; and a state's LFO loaded with the depth back in 0..100 %. Message or
        loading thread.
    */
    static void setUpLfo (EmbeddedLFO& lfoToSetUp);
    static void loadSettings (EmbeddedLFO& lfoToLoad, juce::ValueTree tree);

private:
    ChorusDelay chorus;
    std::atomic<float> displayDelay { 0.0f };
    std::atomic<int> displayRingLength { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusProcessor)
};
