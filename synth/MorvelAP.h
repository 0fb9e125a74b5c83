#pragma once

#include "core/realtime/RetireList.h"
#include "core/realtime/SeqLockValue.h"
#include "core/realtime/SingleSlotMailbox.h"
#include "core/realtime/SpscQueue.h"
#include "effects/processors/analysis/FFTProcessor.h"
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "framework/processor/BlockTransport.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/processor/RoutingGraph.h"
#include "synth/BuiltInSources.h"
#include "synth/GlideState.h"
#include "synth/MorvelVoice.h"
#include "synth/SynthNoteSnapshot.h"
#include "synth/TW_MPEInstrument.h"
#include "synth/TW_SynthAP.h"
#include "synth/TW_Synthesiser.h"
#include "synth/VoiceRangeReaders.h"
#include "synth/VoiceSetup.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class ADSRMod;
class WaveGenMod;
class PluginReferencer;

/** The product's main processor: the polyphonic MPE synthesiser with its 83 parameters, its
    built-in modulation (the filter LFO, the gain and filter envelopes and six MIDI sources), its
    12 voices, its four-slot effect chain "MorvelFXHost" and its state ("poly", "voiceTree").

    Parameter j + 1 of the processor and parameter j of every voice share one value object
    (j = 0..61), so a voice reads what the host, the editor and the modulation write.

    Every wavetable the oscillators play is built before they play it: prepareToProcess builds
    those of the current patch on the thread that prepares, and a handed-over state has those of
    its wave shapes built (prepareForState, on the thread that hands it over) before it is applied.

    Threads: constructed, loaded and edited on the message thread or the load/save thread;
    prepareToProcess runs on the host's preparing thread and processInternal on the audio thread.
    Resetting the voices (prepareVoices, state loads, the poly and MPE switches, the pitch-bend
    range) never makes the audio thread wait: the voices' settings are atomics, and the note
    handling's setup (VoiceSetup) goes through a mailbox that the audio thread empties at the
    start of its next block, where held notes carry over (an MPE switch releases them). While
    no block has run for a while (not playing yet, or the host stopped calling), the setup is
    applied on the message thread instead, under the processing lock it then finds free. The
    voices are created once, in the constructor. Parameter reactions may run on the audio thread
    (host automation): they only store flags and atomics, which the audio thread applies at the
    start of its next block.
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

    /** Where a new synthesiser centres "Voice Gain"'s velocity curve, and where a state saved
        before the centre was kept with it has it (dB).
    */
    static constexpr double newVoiceGainCentreDb = -24.0, legacyVoiceGainCentreDb = -12.0;

    /** Parameter indices that code addresses by number. */
    enum ParamIndex
    {
        volumeIndex = 0, voiceGainIndex = 1, panIndex = 2,
        attackIndex = 3, decayIndex = 4, sustainIndex = 5, releaseIndex = 6,
        filterMixIndex = 10, filterFreqIndex = 11, filterResIndex = 12, filterDriveIndex = 13, filterSlopeIndex = 14,
        filterLfoFreqIndex = 15, filterLfoAmountIndex = 16, filterLfoWarpIndex = 17, filterLfoPhaseIndex = 18,
        filterEnvAttackIndex = 19, filterEnvDecayIndex = 20, filterEnvSustainIndex = 21, filterEnvReleaseIndex = 22,
        filterEnvStrIndex = 23,
        detuneEnvIndex = 27, detuneDecayIndex = 28,

        // The oscillators' rows, three parameters each (one per oscillator), in table order.
        firstOscVolumeIndex = 29, firstOscPanIndex = 32, firstOctaveIndex = 35, firstSemiIndex = 38,
        firstFineIndex = 41, firstToneIndex = 44, firstSkewIndex = 47, firstPhaseIndex = 50, firstOvertonesIndex = 53,

        unisonStackIndex = 56, unisonDetuneIndex = 57, unisonSpreadIndex = 58, unisonGravityIndex = 59,
        unisonFocusIndex = 60, unisonDriftIndex = 61, unisonClarityIndex = 62,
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

    /** Applies a waiting VoiceSetup, then processes the block (also while a state loads). */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using InternalPlugin::processBlock;
    juce::Component* createProcessorUI() override;

    /** The editor opens in the synthesiser's own colours: seeded teal at brightness 0.2 (a seed
        the editor saved for the synthesiser replaces it).
    */
    juce::AudioProcessorEditor* createEditor() override;
    static juce::Colour getEditorSeed()                      { return juce::Colour (0xff008080).withBrightness (0.2f); }

    void saveExtraState (juce::ValueTree tree) override;
    void loadExtraState (juce::ValueTree tree) override;
    void prepareForState (const juce::ValueTree& state) override;
    void repairHandedValues (const juce::ValueTree& state) override;

    //==============================================================================
    // TW_SynthAP
    int getPolyMode() const override                         { return polyMode.load(); }
    float getPortamentoValue() const override;
    float getPitchBendValue() const override;
    void setPitchBendValue (float normalised) override;
    TW_MPEInstrument& getMPEInstrument() override           { return *instrument; }
    GlideState& getGlideState() override                     { return glideState; }

    //==============================================================================
    /** Creates the missing voices (at construction), links their parameters and lists, gives
        every voice its glide rate and the voice tree, and sends the note handling's setup to
        the audio thread. A changed voice rate (only after the rate itself changed) is applied
        under the processing lock.
    */
    void prepareVoices();

    void setPolyMode (int poly);
    void setMPEMode (bool mpe);
    bool isMPEMode() const noexcept                          { return mpeMode; }

    int getNumVoices() const;
    MorvelVoice* getVoice (int index) const;

    //==============================================================================
    /** Audio thread, while the voices render a block: the ranges of the value objects the voices
        share, read once for all of them (see VoiceRangeReaders).
    */
    const VoiceRangeReaders<MorvelVoice::numSharedParams>& getVoiceRanges() const noexcept { return voiceRanges; }

    /** Audio thread, while the voices render a block: the transport of the block, read once for
        all of them (see BlockTransport).
    */
    const BlockTransport& getBlockTransport() const noexcept  { return blockTransport; }

    /** Audio thread: the number of the block the voices render now (it moves on at every block,
        never 0), or 0 outside the rendering of a block. The voices' sources read what every
        voice shares once per number (ModulationLists::BlockContext::voiceBlock).
    */
    std::uint64_t getVoiceBlock() const noexcept              { return voiceBlock; }

    /** Audio thread: the display voice set the offsets of parameters 1..62 in this block, on
        the value objects of the given replacement count (MidiParam::getValueObjectReplacements).
    */
    void noteOffsetsShown (std::uint64_t replacements) noexcept { offsetsShown = { voiceBlock, replacements }; }

    /** The voice whose state the editor shows: the last one that started a note, else voice 0. */
    MorvelVoice* getDisplayVoice() const;
    void setDisplayVoice (int voiceIndex) noexcept           { displayVoice.store (voiceIndex); }
    /** Audio thread: whether the display voice plays a note, so the editors show its states. */
    bool isVoiceShown() const noexcept override;
    int getDisplayVoiceIndex() const noexcept                { return displayVoice.load(); }

    /** Links a filter processor's parameters 1..5 and its frame "Mix" with the synthesiser's
        parameters 10..14 ("Filter Mix", "Filter Freq", "Filter Res", "Filter Drive",
        "Filter Slope"): the display filter and the voices' filter knobs are linked this way.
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

    /** Copies a voice's filter into the display filter: its circuit (the pending one while a
        change waits, installed at once there) and mode, then the knobs. Null does nothing.
        Message thread.
    */
    void syncDisplayFilter (MorvelVoice* voice);

    //==============================================================================
    // Editor operations (message thread). The wave shapes and the filter circuit are not host
    // parameters: the editor reaches them only here.

    /** Oscillator n (0..2) of voice 0; empty without voices. */
    std::shared_ptr<WaveGenerator> getOscillator (int n) const;

    /** The wave type of oscillator n of voice 0; -1 without voices or for another n. */
    int getWaveType (int n) const;

    /** Stores the wave type in oscillator n (0..2) of every voice; another n changes nothing.
        The voices take it at their next block (atomic settings of the oscillators).
    */
    void setWaveTypeForAllVoices (int n, int type);

    /** Stages a filter circuit in every voice's filter (each installs it at its own next block,
        crossfading) and relabels the four filter knobs once for all of them, through the flow
        filter's relabel path.
    */
    void setTopologyForAllVoices (int topology);

    /** Sets every voice filter's mode, relabels the filter knobs once and stores the mode. */
    void setFilterModeForAllVoices (int mode);
    int getFilterMode() const noexcept                       { return filterMode.load(); }

    /** Circuits 14 and 18 offer the morphing modes 9..11, the others not: a stored mode the new
        circuit lacks becomes 9 or 1 (set on every voice filter); otherwise nothing changes.
    */
    void adaptFilterModeToTopology (int topology);

    //==============================================================================
    /** Queues a MIDI message (pitch wheel, at most three bytes) from the editor for the
        synthesiser, which takes it on the audio thread at the start of its next block. One
        producer: the message thread. Returns false when the queue is full (the message is dropped).
    */
    bool postEditorMidi (const juce::MidiMessage& message);

    /** Messages queued by postEditorMidi that no block has taken yet. */
    int getNumPendingEditorMidi() const noexcept             { return editorMidiPending.load(); }

    /** The notes as the last block left them. Any thread; never waits on the audio thread. */
    SynthNoteSnapshot getNoteSnapshot() const noexcept       { return noteSnapshot.read(); }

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

    juce::ValueTree getVoiceTree() const;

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
    void linkSlotParameters (int slotIndex, bool rename);

    /** Links the host parameters of a slot to its macros as soon as the slot has linked those to
        the effect it now holds (EffectsHost::onSlotMacrosRelinked): a host's automation of them
        reaches the effect from its first block, not only once the slot's change message has
        come round. Message thread.
    */
    void linkSlotParametersOf (PluginReferencer& slot);

    /** Writes into a saved tree, for every slot host parameter not yet linked to its slot's macro
        (linkSlotParameters runs on the message thread, after the slot has changed), what the
        macro holds now: the values and ranges of the effect the slot holds. Any thread that saves.
    */
    void saveSlotParametersAsTheirMacros (juce::ValueTree tree);
    void ensureGainEnvelopeLink();

    /** Holds from the host (MidiParam::holdHostValue) the parameters of every slot into which the state
        puts an effect: they take the state's values before they stand for that effect. The
        thread that hands the state over, before its values are applied.
    */
    void holdSlotParametersFor (const juce::ValueTree& state);

    /** Releases the held parameters of the slots that now hold what they were to hold (or have
        given it up), telling the host their values as they now stand. Message thread.
    */
    void releaseSettledSlotParameters();

    //==============================================================================
    // State (MorvelAPState.cpp).
    void repairLoadedParameters();

    /** The centre of "Voice Gain"'s velocity curve a state was saved with: its "voiceGainCentre",
        or -12 dB for a state written before the centre was saved.
    */
    static double voiceGainCentreOf (const juce::ValueTree& state);

    /** Moves "Voice Gain"'s velocity curve to centre at the given gain, keeping its value in dB;
        nothing changes while the curve already centres there. Not the audio thread.
    */
    void centreVoiceGain (double centreDb);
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
    void sendVoiceSetup();
    void applyVoiceSetup (const VoiceSetup& setup);
    bool applyVoiceSetupWhileIdle();
    bool isAudioIdle() const noexcept;
    void applyLegacyBendRange (int semitones);
    void takeEditorMidi();

    /** Audio thread, at a block start: a "Pitch Bend" value the notes have not been bent by yet
        (a host's automation, a restored state) goes to the synthesiser as the wheel's message.
    */
    void followPitchBendParameter();
    void publishNoteSnapshot();

    std::unique_ptr<TW_MPEInstrument> instrument;
    std::unique_ptr<TW_Synthesiser> synthesiser;

    // The pairs of level frames every voice's oscillators read, shared: a chord's voices read the
    // same few pairs (at the same levels and positions) instead of a copy each.
    std::shared_ptr<FramePairCache> voiceFramePairs;
    std::atomic<int> polyMode { 1 };

    // The oscillators' saved shapes: replaced whole, never changed in place, as a host's thread
    // saves while the load thread or the message thread reads them.
    juce::ValueTree voiceTree { "voice" };
    mutable juce::CriticalSection voiceTreeLock;
    void setVoiceTree (const juce::ValueTree& tree);
    std::atomic<int> filterMode { 1 };
    std::atomic<int> displayVoice { 0 };
    // The voices by index, filled as they are created: the audio thread reads them here rather
    // than through the synthesiser, whose getVoice takes its voice lock.
    std::array<MorvelVoice*, numVoices> voicesByIndex {};
    GlideState glideState;
    RoutingGraph oscillatorRouting;
    std::uint32_t routedEdges = ~std::uint32_t (0);     // bit 3 target + source of the graph's edges; none ordered yet
    bool mpeMode = false;
    double processingRate = 44100.0;

    BuiltInSources builtInSources;

    std::unique_ptr<FlowFilterProcessor> displayFilter;

    /** The voices' filter knobs as a flow filter sees them: it is never played, and only
        relabels and re-ranges the knobs (and resets a knob whose label changes) when the voices'
        circuit or mode changes or their state loads, once for every voice. Message thread and
        the load thread.
    */
    std::unique_ptr<FlowFilterProcessor> voiceFilterKnobs;
    std::unique_ptr<FFTProcessor> spectrumTap;
    juce::MidiBuffer tapMidi;

    std::atomic<juce::ChangeBroadcaster*> pendingHostChange { nullptr };

    /** Per slot, the type of the effect a state puts there while its parameters are held; 0
        when they are not.
    */
    std::array<std::atomic<int>, numSlots> heldSlotEffects {};

    /** The note handling's setup, sent whole and applied at a block start (or while idle). */
    RetireList voiceSetupRetireList;
    SingleSlotMailbox<VoiceSetup> voiceSetups { voiceSetupRetireList };
    int appliedMpe = -1;    // the instrument's mode: -1 before the first setup; audio thread

    /** When the last block started (milliseconds counter, 0 before the first). */
    std::atomic<juce::uint32> lastBlockStartMs { 0 };

    /** Retries a setup the message thread could not apply while blocks were running. */
    struct IdleRetry final : juce::Timer
    {
        explicit IdleRetry (MorvelAP& o) : owner (o) {}
        void timerCallback() override;
        MorvelAP& owner;
    };

    IdleRetry idleRetry { *this };

    /** Where "Voice Gain"'s velocity curve centres now, in dB (saved with the state). */
    std::atomic<double> voiceGainCentre { newVoiceGainCentreDb };

    /** Pitch-bend range asked for by a parameter change (-1 none), applied by the audio thread. */
    std::atomic<int> requestedBendRange { -1 };
    std::atomic<int> appliedBendRange { 2 };

    /** The "Pitch Bend" (host value) the notes were last bent by: the wheel's centre at first. */
    std::atomic<float> appliedPitchBend { 0.5f };

    /** The editor's MIDI (message thread to audio thread) and the notes published per block. */
    struct EditorMidiEvent
    {
        juce::uint8 bytes[3] {};
        int size = 0;
    };

    SpscQueue<EditorMidiEvent> editorMidi { 64 };
    std::atomic<int> editorMidiPending { 0 };
    SeqLockValue<SynthNoteSnapshot> noteSnapshot;
    SynthNoteSnapshot publishedNotes;       // the last snapshot written whole (audio thread)
    std::uint64_t publishedNotesVersion = 0;    // the instrument's notes version publishedNotes was read at
    bool notesPublished = false;

    //==============================================================================
    /** The voices' shared ranges, open while the synthesiser renders a block (audio thread). */
    VoiceRangeReaders<MorvelVoice::numSharedParams> voiceRanges;

    /** The transport of the block, open while the synthesiser renders it (audio thread). */
    BlockTransport blockTransport;

    std::uint64_t voiceBlock = 0, voiceBlocksRendered = 0;    // audio thread

    /** The block in which the display voice last showed its offsets, and on which value objects. */
    struct OffsetsShown
    {
        std::uint64_t block = 0, replacements = 0;
        bool operator== (const OffsetsShown&) const = default;
    };

    OffsetsShown offsetsShown;    // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelAP)
};
