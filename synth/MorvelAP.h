#pragma once

#include "effects/processors/analysis/FFTProcessor.h"
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/processor/RoutingGraph.h"
#include "synth/BuiltInSources.h"
#include "synth/GlideState.h"
#include "synth/MorvelVoice.h"
#include "synth/TW_MPEInstrument.h"
#include "synth/TW_SynthAP.h"
#include "synth/TW_Synthesiser.h"

#include <atomic>
#include <memory>

class ADSRMod;
class WaveGenMod;

/** The product's main processor: the polyphonic MPE synthesiser with its 83 parameters, its
    built-in modulation (the filter LFO, the gain and filter envelopes and six MIDI sources), its
    12 voices, its four-slot effect chain "MorvelFXHost" and its state ("poly", "voiceTree").

    Parameter j + 1 of the processor and parameter j of every voice share one value object
    (j = 0..61), so a voice reads what the host, the editor and the modulation write.

    Every wavetable the oscillators play is built before they play it: prepareToProcess builds
    those of the current patch on the thread that prepares, and a handed-over state has those of
    its wave shapes built (prepareForState, on the thread that hands it over) before it is applied.

    Threads: constructed, loaded and edited on the message thread or the load/save thread;
    prepareToProcess runs on the host's preparing thread and processInternal on the audio thread. Work that re-creates or resets
    voices (prepareVoices, state loads, the poly and MPE switches) holds the processing lock, which
    hosts hold around every block, so it never runs while the audio thread renders the same
    voices. Processing is not suspended meanwhile: a host drops a suspended block's MIDI,
    note-offs included, where it now plays the block as soon as the lock is free. Parameter
    reactions may run on the audio thread (host automation): they only store flags and atomics,
    which the audio thread applies at the start of its next block.
*/
class MorvelAP final : public InternalPlugin,
                       public TW_SynthAP
{
public:
    MorvelAP();
    ~MorvelAP() override;

    static constexpr int typeId = 34;
    static constexpr int numVoices = 12;
    static constexpr int numParameters = 83;
    static constexpr int numSlots = 4;

    /** The gain the summed voices are mixed at: the default patch's twelve voices at full
        velocity, struck together, peak at about -3 dBFS, so a full chord never reaches the
        output limiter (which would spread distortion between its partials).
    */
    static constexpr float voiceSumGainDb = -18.0f;

    /** Parameter indices that code addresses by number. */
    enum ParamIndex
    {
        volumeIndex = 0, voiceGainIndex = 1, panIndex = 2,
        attackIndex = 3, sustainIndex = 5, releaseIndex = 6,
        filterMixIndex = 10, filterFreqIndex = 11, filterResIndex = 12, filterDriveIndex = 13, filterSlopeIndex = 14,
        filterLfoFreqIndex = 15, filterEnvAttackIndex = 19, filterEnvStrIndex = 23,
        detuneEnvIndex = 27, detuneDecayIndex = 28,
        firstOctaveIndex = 35, firstSemiIndex = 38, firstFineIndex = 41, firstToneIndex = 44, firstOvertonesIndex = 53,
        unisonStackIndex = 56, unisonDetuneIndex = 57, unisonClarityIndex = 62,
        firstSlotParamIndex = 63, pitchBendIndex = 79, modWheelIndex = 80,
        pitchBendAmountIndex = 81, portamentoIndex = 82
    };

    //==============================================================================
    const juce::String getName() const override              { return "Morvel"; }
    bool supportsMPE() const override                        { return true; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;
    juce::Array<AudioSourceInfo> getAudioSources() override;
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;

    void prepareToProcess (double sampleRate, int blockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::Component* createProcessorUI() override;

    void saveExtraState (juce::ValueTree tree) override;
    void loadExtraState (juce::ValueTree tree) override;
    void prepareForState (const juce::ValueTree& state) override;

    //==============================================================================
    // TW_SynthAP
    int getPolyMode() const override                         { return polyMode.load(); }
    float getPortamentoValue() const override;
    float getPitchBendValue() const override;
    void setPitchBendValue (float normalised) override;
    juce::MPEInstrument& getMPEInstrument() override         { return *instrument; }
    GlideState& getGlideState() override                     { return glideState; }

    //==============================================================================
    /** Creates the missing voices, links their parameters and lists, and gives every voice its
        rate, play head and the voice tree. Holds the processing lock with processing suspended.
    */
    void prepareVoices();

    void setPolyMode (int poly);
    void setMPEMode (bool mpe);
    bool isMPEMode() const noexcept                          { return mpeMode; }

    int getNumVoices() const;
    MorvelVoice* getVoice (int index) const;

    /** The voice whose state the editor shows: the last one that started a note, else voice 0. */
    MorvelVoice* getDisplayVoice() const;
    void setDisplayVoice (int voiceIndex) noexcept           { displayVoice.store (voiceIndex); }
    int getDisplayVoiceIndex() const noexcept                { return displayVoice.load(); }

    /** Links a filter processor's parameters 1..5 and its frame "Mix" with the synthesiser's
        parameters 10..14 ("Filter Mix", "Filter Freq", "Filter Res", "Filter Drive",
        "Filter Slope"): the display filter and every voice's filter are linked this way.
    */
    void linkFilterParameters (ObjectWithParamArray& filterParams, MidiParam* filterFrameMix);

    /** Copies the filter's knobs (parameters 11..14) into the display filter, whose curve the
        editor draws. Message thread.
    */
    void syncDisplayFilter();

    /** Prepares the display filter at the voices' rate and copies the knobs into it, on the
        message thread (posted there when called elsewhere, as by a state load).
    */
    void prepareDisplayFilter();

    /** The filter that only feeds the editor's filter curve (never part of the audio path). */
    FlowFilterProcessor& getDisplayFilter() noexcept         { return *displayFilter; }

    /** The analysis tap of the synthesiser's output. */
    FFTProcessor& getSpectrumTap() noexcept                  { return *spectrumTap; }

    /** Rebuilds the oscillator routing graph from the audio followers that read an oscillator. */
    void updateAudioTaps();

    /** The oscillators (bit k for oscillator k) a modulation of this value object acts on. */
    int oscillatorsDrivenBy (const ParameterValueObject* target) const noexcept;
    const RoutingGraph& getOscillatorRouting() const noexcept { return oscillatorRouting; }

    /** The built-in sources: the filter LFO, the gain envelope and the filter envelope. Any
        thread, also while a state loads.
    */
    AutoMod::Ptr getFilterLFO() const                        { return builtInSources.get (BuiltInSources::filterLFO); }
    AutoMod::Ptr getGainEnvelope() const                     { return builtInSources.get (BuiltInSources::gainEnvelope); }
    AutoMod::Ptr getFilterEnvelope() const                   { return builtInSources.get (BuiltInSources::filterEnvelope); }

    /** The legacy-mode pitch-bend range in semitones the instrument uses now. */
    int getLegacyPitchBendRange() const noexcept             { return appliedBendRange.load(); }

    juce::ValueTree getVoiceTree() const                     { return voiceTree; }

    /** Sets a default given in the parameter's units (where its range puts that value) or as a
        normalised position.
    */
    static void setDefaultInUnitsOrNormalised (MidiParam& p, float value, bool isNormalised);

    /** The shared state's sample rate, for the voices. */
    double getVoiceSampleRate() const;

protected:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;

private:
    //==============================================================================
    // Parameters and built-in modulation (MorvelAPParameters.cpp).
    void createParameters();
    void createMidiSources();
    void addParameterGroups();
    void linkSlotParameters (bool rename);
    void ensureGainEnvelopeLink();

    //==============================================================================
    // State (MorvelAPState.cpp).
    void repairLoadedParameters();
    void centreLoadedVoiceGain();
    void migrateLegacyPitch (const juce::ValueTree& tree);

    /** Builds, on the calling thread, the wavetables of the voices' wave types, of those a voice
        tree will give them, and of every other wave type asked for so far. Never the audio thread.
    */
    void buildWavetables (const juce::ValueTree& incomingVoiceTree);

    //==============================================================================
    void createVoices();
    void resetVoices();
    void applyEnableCascades (int parameterIndex);
    void applyPendingRequests();
    void applyLegacyBendRange (int semitones);

    std::unique_ptr<TW_MPEInstrument> instrument;
    std::unique_ptr<TW_Synthesiser> synthesiser;
    std::atomic<int> polyMode { 1 };

    juce::ValueTree voiceTree { "voice" };
    int filterMode = 1;
    std::atomic<int> displayVoice { 0 };
    GlideState glideState;
    RoutingGraph oscillatorRouting;
    bool mpeMode = false;
    double processingRate = 44100.0;

    BuiltInSources builtInSources;

    std::unique_ptr<FlowFilterProcessor> displayFilter;
    std::unique_ptr<FFTProcessor> spectrumTap;
    juce::MidiBuffer tapMidi;

    std::atomic<juce::ChangeBroadcaster*> pendingHostChange { nullptr };

    /** Pitch-bend range asked for by a parameter change (-1 none), applied by the audio thread. */
    std::atomic<int> requestedBendRange { -1 };
    std::atomic<int> appliedBendRange { 2 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelAP)
};
