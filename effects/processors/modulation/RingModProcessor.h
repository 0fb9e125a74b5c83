#pragma once

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "dsp/ChorusDelay.h"
#include "dsp/FlangerComb.h"
#include "dsp/StereoWidener.h"
#include "effects/processors/common/SectionMixFrame.h"
#include "effects/processors/modulation/EmbeddedLFO.h"

#include <memory>

/** The ring modulator ("RingMod", type 35): the input times twice a carrier wave (its own LFO,
    in audio-rate beat units), then, in this order and each only while switched on, a
    flanger, a chorus and a stereo widener: the plain DSP pieces of those effects, set up as the
    effects set themselves up and fed from the ring modulator's parameters once per block. Each
    section applies its own "Mix" once and fades in over 50 ms when it first runs after prepare
    (SectionMixFrame), as the whole effects it once embedded did.

    The host sees 20 parameters: enable, "Mix", the carrier's rate, skew, phase, tear and tone, and
    the sections' switches and main controls. All three sections start switched off; what the
    sections do not show is fixed (the flanger's depth, 3 % of its range, and spread 1 %, the
    chorus's delay 25 ms with its channels swept in opposite directions). The state keeps the carrier in an "LFO" child laid out as the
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
    void prepareToProcess (double sampleRate, int blockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;

    juce::Component* createProcessorUI() override            { return createRingModPanel (*this); }

    /** The editor opens in its own colour scheme (seeded aquamarine). */
    juce::AudioProcessorEditor* createEditor() override;

    //==============================================================================
    EmbeddedLFO carrier, flangerLfo, chorusLfo;

    /** The sections' DSP pieces, for a look at their settings and state (any thread, read only). */
    const FlangerComb& getFlanger() const noexcept           { return flanger; }
    const ChorusDelay& getChorus() const noexcept            { return chorus; }
    const StereoWidener& getWidener() const noexcept         { return widener; }

private:
    /** A section's switch and "Mix", as an effect's own are made. */
    struct SectionControls
    {
        SectionControls();

        MidiParam enabled, mix;
    };

    MidiParam* shareAs (const juce::String& name, MidiParam* source, const juce::String& shownAs = {});
    void loadCarrierState (juce::ValueTree tree);
    void saveCarrierState (juce::ValueTree tree);
    bool isCarrierOwnChild (const juce::Identifier& type) const;
    void runFlanger (juce::AudioBuffer<float>& work, const EmbeddedLFO::Position& position) noexcept;
    void runChorus (juce::AudioBuffer<float>& work, const EmbeddedLFO::Position& position) noexcept;
    void runWidener (juce::AudioBuffer<float>& work) noexcept;

    static bool isOn (const SectionControls& section) noexcept    { return section.enabled.getPlainValue() != 0.0f; }
    static float mixOf (const SectionControls& section) noexcept  { return section.mix.getPlainValue() / 100.0f; }

    SectionControls flangerControls, chorusControls, widenerControls;
    std::unique_ptr<MidiParam> flangerFeedback, widenerWidth, widenerMinFreq, widenerMaxFreq;

    FlangerComb flanger;
    ChorusDelay chorus;
    StereoWidener widener;
    SectionMixFrame flangerFrame, chorusFrame, widenerFrame;

    juce::AudioBuffer<float> workBuffer { 2, 512 };

    // The carrier state's parts that are not the LFO's own (see saveCarrierState), as last loaded.
    juce::CriticalSection carrierFrameLock;
    juce::ValueTree carrierFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingModProcessor)
};
