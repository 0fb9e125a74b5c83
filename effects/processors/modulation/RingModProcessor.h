#pragma once

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "effects/processors/modulation/ChorusProcessor.h"
#include "effects/processors/modulation/EmbeddedLFO.h"
#include "effects/processors/modulation/FlangerProcessor.h"
#include "effects/processors/spectral/StereoizerProcessor.h"

/** The ring modulator ("RingMod", type 35): the input times twice a carrier wave (its own LFO,
    in audio-rate beat units), then, in this order and each only while switched on, a
    flanger, a chorus and a stereo widener, every one a whole embedded processor run through its
    own frame, whose "Mix" it applies once itself.

    The host sees 20 parameters: enable, "Mix", the carrier's rate, skew, phase, tear and tone, and
    the sections' switches and main controls (shares of the sections' own parameters). All three
    sections start switched off. The state keeps the carrier in an "LFO" child laid out as the
    processor the carrier once was wrote it (what is not the LFO's own is kept as loaded and
    written back unchanged), and each section's LFO settings in a child of its own ("flanger",
    "chorus"); states that kept one shared LFO child give it to both.

    A one-channel block is modulated and written on channel 0 only.

    Threads: parameters on the message thread; processInternal on the audio thread, never
    allocating (its buffers are sized in prepare).
*/
class RingModProcessor final : public InternalPlugin
{
public:
    RingModProcessor();
    ~RingModProcessor() override;

    static constexpr int typeId = 35;

    enum ParameterIndex
    {
        enableIndex, mixIndex, freqIndex, skewIndex, phaseIndex, tearIndex, toneIndex,
        flangerEnableIndex, flangerMixIndex, flangerFreqIndex, flangerFeedbackIndex,
        chorusEnableIndex, chorusMixIndex, chorusFreqIndex, chorusDepthIndex,
        stereoEnableIndex, stereoMixIndex, stereoWidthIndex, stereoMinIndex, stereoMaxIndex,
        numParameters
    };

    //==============================================================================
    const juce::String getName() const override              { return "RingMod"; }
    bool isLoading() override;
    void prepareToProcess (double sampleRate, int blockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void setPlayHead (juce::AudioPlayHead* playHead) override;
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;

    juce::Component* createProcessorUI() override            { return createRingModPanel (*this); }

    /** The editor opens in its own colour scheme (seeded aquamarine). */
    juce::AudioProcessorEditor* createEditor() override;

    //==============================================================================
    EmbeddedLFO carrier;
    StereoizerProcessor stereoizer;
    FlangerProcessor flanger;
    ChorusProcessor chorus;

private:
    MidiParam* shareAs (const juce::String& name, MidiParam* source, const juce::String& shownAs = {});
    void loadCarrierState (juce::ValueTree tree);
    void saveCarrierState (juce::ValueTree tree);
    bool isCarrierOwnChild (const juce::Identifier& type) const;
    static void runSection (InternalPlugin& section, juce::AudioBuffer<float>& work, juce::MidiBuffer& midi);

    juce::AudioBuffer<float> workBuffer { 2, 512 };
    juce::MidiBuffer sectionMidi;

    // The carrier state's parts that are not the LFO's own (see saveCarrierState), as last loaded.
    juce::CriticalSection carrierFrameLock;
    juce::ValueTree carrierFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingModProcessor)
};
