#pragma once

#include "core/realtime/PublishedSnapshot.h"
#include "framework/modulation/ADSRMod.h"
#include "framework/modulation/AutoMod.h"
#include "framework/modulation/MetaMod.h"
#include "framework/modulation/MidiMod.h"
#include "framework/modulation/ModSlotList.h"
#include "framework/modulation/ModSourceMakers.h"
#include "framework/modulation/VoiceModulationPlan.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** A processor's modulation: its three source lists (the modulation list of the rack, the meta
    knobs, the MIDI sources), their processor-level and per-voice states, the list operations, and
    the passes the block frame runs (modulation before the processor's own processing, audio rate
    right after, the write-back after the effect chain) plus the voices' passes.

    The processor holds one as a member and calls it at its frame's modulation steps.

    Threads and data:
    - The lists are edited on the message thread and the load thread under getLock(). Every edit
      (sources, types, links, voice count) publishes one immutable snapshot of all three lists:
      sources, states, each source's links resolved to value objects, and the distinct targets.
      States are made here, on the editing thread, for the processor and every voice.
    - The audio thread reads the latest snapshot at each pass, never locks, never allocates.
    - Replaced snapshots are freed on the editing thread once the audio thread has left them;
      removed sources are kept until no snapshot holds them and are then released by the
      message-thread timer, so their destructors never run on the audio thread. One 200 ms timer
      serves the lists of every processor of the process (a program holds a dozen and more),
      rather than a timer (and a wake of the message thread) each.
    - A target that stops being modulated (link removed, source removed or retyped) is handed to
      the audio thread in the following snapshots until the audio thread has restored its
      unmodulated value.
*/
class ModulationLists : public AutoMod::Owner
{
public:
    enum ListId { modList = 0, metaList = 1, midiList = 2, numLists = 3 };

    //==============================================================================
    /** The audio thread's view of the lists: published as a whole, never changed afterwards
        (apart from the atomics and flags the audio thread keeps in it for itself).
    */
    struct Snapshot
    {
        struct Source
        {
            AutoMod* source = nullptr;
            AutoMod::ModState* state = nullptr;     // the processor-level state
            int firstLink = 0, numLinks = 0;
            int firstVoiceState = -1;               // numVoices states, or -1 for none
        };

        struct Target
        {
            ParameterValueObject* valueObject = nullptr;
            bool acceptsBlockModulation = false;
        };

        std::array<std::vector<Source>, numLists> lists;
        std::vector<AutoMod::ResolvedLink> links;
        std::vector<AutoMod::ModState*> voiceStates;
        int numVoices = 0;

        std::vector<Target> targets;                // every linked value object, once
        std::vector<Target> released;               // no longer linked: to be restored
        mutable std::vector<char> targetNeedsUpdate;  // audio thread: modulated, or not yet seen
        /** Audio thread: how the modulation pass last marked the processor-level states of the
            modulation and MIDI lists (1 shown, 0 not shown), or -1 before its first block with
            these lists (their new states start shown). See ModState::isDisplayState.
        */
        mutable signed char processorStatesShown = -1;
        bool hasModulation = false;
        bool hasAudioRateSources = false;
        std::uint64_t generation = 0;

        /** Audio thread: what the voices render and apply of these lists, worked out once per
            block of the voices (ModulationLists::planVoices); its room is reserved at publication.
        */
        mutable VoiceModulationPlan voicePlan;

        /** Last |depth x value| per link, written by the audio thread for the display tints. */
        std::unique_ptr<std::atomic<float>[]> linkAmounts;

        // Editing thread only: what keeps the above alive, and what the display tints need.
        std::vector<AutoMod::Ptr> sourceRefs;
        std::vector<AutoMod::ModState::Ptr> stateRefs;
        std::vector<ParameterValueObject::Ptr> targetRefs;
        std::vector<juce::WeakReference<MidiParam>> linkParams;
        std::vector<juce::Colour> linkColours;

        const Source* find (ListId list, int index) const noexcept
        {
            const auto& l = lists[(size_t) list];
            return juce::isPositiveAndBelow (index, (int) l.size()) ? &l[(size_t) index] : nullptr;
        }

        /** A source's state for a voice (every voice asks for each of its sources at every block). */
        AutoMod::ModState* voiceState (const Source& s, int voice) const noexcept
        {
            return stateAmong (statesOfVoice (voice), s);
        }

        /** A voice's states, where stateAmong finds each source's: for a walk over many sources,
            the voice checked once. Null when the lists hold fewer voices.
        */
        AutoMod::ModState* const* statesOfVoice (int voice) const noexcept
        {
            return juce::isPositiveAndBelow (voice, numVoices) ? voiceStates.data() + voice : nullptr;
        }

        /** A source's state among a voice's states (statesOfVoice), or none. */
        static AutoMod::ModState* stateAmong (AutoMod::ModState* const* states, const Source& s) noexcept
        {
            return states != nullptr && s.firstVoiceState >= 0 ? states[s.firstVoiceState] : nullptr;
        }
    };

    /** What the processor tells the passes about the block. */
    struct BlockContext
    {
        bool runsProcessorPasses = false;   // the master processor, or a processor in an effect slot
        bool isInstrument = false;
        int activeNotes = 0;
        double sampleRate = 44100.0;
        double tempo = 120.0;               // 0 or less when the host gives none: 120
        int beatsPerBar = 4;
        double ppqPosition = 0.0;           // the host position in quarter notes
        double barLengthInQuarterNotes = 4.0;
        /** The processor's block that voices render in, a number that moves on at every block,
            or 0 when a voice renders on its own (see AutoMod::processVoice).
        */
        std::uint64_t voiceBlock = 0;
        /** A voice of the processor is shown in the editors this block (the display voice plays
            a note): then its states are shown, and the processor-level ones are not.
        */
        bool voiceIsShown = false;
        /** For a voice's pass: the generation of the lists (Snapshot::generation) in which every
            state of the voice is marked not shown (ModState::isDisplayState false), or 0 when
            that is not known. In those lists the pass passes over the sources only a shown voice
            renders without a look at their states (with the render caches on).
        */
        std::uint64_t unshownGeneration = 0;
    };

    /** A note's values for the MIDI sources of the voice that plays it. */
    struct NoteValues
    {
        float velocity = 0.0f, pressure = 0.0f, pitchBend = 0.0f, timbre = 0.0f;
    };

    using SourceMaker = ModSourceMakers::Maker;

    //==============================================================================
    /** paramOwner: the processor's parameter array (link indices in state trees, link ranges). */
    explicit ModulationLists (ObjectWithParamArray& paramOwner);
    ~ModulationLists() override;

    /** Editing thread: the lock of every list edit. The audio thread never takes it. */
    juce::CriticalSection& getLock() noexcept                   { return lock; }

    /** Sends a change message whenever a list changes (the modulation rack listens). */
    juce::ChangeBroadcaster modsChanged;

    //==============================================================================
    /** Editing thread: the list operations. */
    AutoMod::Ptr createMod (int type);
    void setModType (int index, int type);
    void removeMod (int index);
    void setNumMods (int n);
    void removeModLinksInRange (int first, int count);
    AutoMod::Ptr getModForParam (int type, MidiParam* param);
    MetaMod::Ptr addMetaMod();
    MidiMod::Ptr addMidiMod (int midiType, const juce::String& sourceName, bool isFixed);

    /** Registers the constructor of a source type (types without one build empty slots). */
    void setSourceMaker (int type, SourceMaker maker);

    /** Editing thread: states for this many voices are kept for every modulation and MIDI source. */
    void setNumVoices (int numVoices);
    int getNumVoices() const;

    /** Editing thread: the sample rate for every source, now and for sources made later. */
    void prepare (double sampleRate);

    int getNumMods (ListId list = modList) const;
    AutoMod::Ptr getMod (int index, ListId list = modList) const;
    juce::ReferenceCountedArray<AutoMod> getMods (ListId list = modList) const;
    /** Processor-level state of a source, or null. */
    AutoMod::ModState::Ptr getModState (int index, ListId list = modList) const;

    /** A list holds more than one source, or one that is not an empty slot, or meta or MIDI sources. */
    bool hasModulation() const;

    //==============================================================================
    /** Writes the lists ("numOfMods", "mod<i>", "numOfMetaMods", "metaMod<i>", "numOfMidiMods",
        "midiMod<i>"), each source with its type, content and links by parameter index.
    */
    void saveState (juce::ValueTree root) const;

    /** Reads all three lists back: the modulation list slot by slot, the meta knobs by index and
        the MIDI sources by their MIDI type. Links to parameters outside the array are dropped.
    */
    void loadState (juce::ValueTree root);

    //==============================================================================
    /** Message thread (also run by the timer): frees what the audio thread has left, drops
        links to deleted parameters and tints linked parameters with their sources' colours.
    */
    void collectGarbage();

    /** Message thread, the shared timer: collectGarbage, unless another thread holds the lists
        (then the next turn does it). Never waits. True when it collected.
    */
    bool collectGarbageUnlessBusy();

    /** How many turns the lists' shared timer has made in this process (for checks). */
    static int getNumGarbageTurns() noexcept;

    /** Editing thread: the snapshot the audio thread reads now (for tests and displays). */
    const Snapshot& getPublished() const noexcept               { return published.getCurrent(); }

    /** Audio thread: holds the snapshot the passes read for as long as the reader lives. */
    PublishedSnapshot<Snapshot>::Reader readPublished() const noexcept { return published.read(); }

    //==============================================================================
    /** Audio thread: the modulation pass before the processor's own processing. Renders the
        meta knobs, then the modulation list with the block's input level, and accumulates every
        link's contribution.
    */
    void processModulation (const juce::AudioBuffer<float>& buffer, const BlockContext& context);

    /** Editing thread, before the processor's first block: whether the per-sample sums of every
        target (ParameterValueObject::voiceModBuffer) are read only by the processor's voices,
        each of which writes the sums of the targets it reads again before it reads them (an
        instrument whose voices fill the buffers they play). Then, with the render caches on, the
        modulation pass writes no per-sample sums, and the modulation list's sources render for
        the processor only the last value of the block (AutoMod::processLastValue), which the
        block sums, the links' amounts and the displays read. Off (every effect) by default.
    */
    void setPerSampleSumsReadOnlyByVoices (bool onlyVoicesRead) noexcept
    {
        perSampleSumsReadOnlyByVoices.store (onlyVoicesRead, std::memory_order_relaxed);
    }

    /** Audio thread: the audio-rate pass right after the modulation pass. */
    void processAudioRateModulation (const juce::AudioBuffer<float>& buffer, const BlockContext& context);

    /** Audio thread, after the processor's own processing: an audio follower that did not render
        this block (disabled, or reading a voice source no voice played) shows nothing and leaves
        its targets' modulation buffers empty.
    */
    void resetIdleAudioFollowers (int numSamples);

    /** Audio thread: writes the block's summed modulation of all three lists into the targets
        once, and returns targets that are no longer modulated to their unmodulated values.
    */
    void applyBlockModulation (const BlockContext& context);

    /** Audio thread (master processor): publishes modulation for displays. */
    void publishModulation();

    /** The input level of a block: RMS of the first channel, or for an instrument 1 while a
        note is held.
    */
    static float blockInputLevel (const juce::AudioBuffer<float>& buffer, const BlockContext& context) noexcept;

    /** Applies the latest rendering of every source of one list to its links (renders nothing).
        voice < 0 uses the processor-level states. Audio thread.
    */
    static void processList (const Snapshot& snapshot, ListId list, int voice, int numSamples,
                             bool resizeOutputs, bool writePerSample, const ParameterValueObject* onlyValueObject) noexcept;

    //==============================================================================
    /** Audio thread, voices: a note starts on a voice. continuing: the voice is still sounding. */
    void startVoice (int voice, const NoteValues& note, bool continuing);
    /** Audio thread, voices: a note stops; with tail-off every envelope releases. */
    void stopVoice (int voice, bool allowTailOff, float releaseVelocity);
    /** Audio thread, voices: a held note's MIDI value changed (MIDI source index). */
    void setVoiceMidiInput (int voice, int midiIndex, float value);
    /** Audio thread, voices: renders the voice's states; true when its amplitude envelope (the
        second modulation source) has finished its release, so the voice should end its note.
    */
    bool renderVoice (int voice, int numSamples, const BlockContext& context);
    /** Audio thread, voices: one voice parameter's modulation for the block: per-sample sums
        into its voiceModBuffer and the block offset.
    */
    void applyVoiceModulation (int voice, ParameterValueObject& target, bool acceptsBlockModulation, int numSamples);

    /** Audio thread, voices: the snapshot's plan for the voices' block numbered voiceBlock (see
        BlockContext::voiceBlock): worked out again at the block's first call when a source's type
        or enabled flag moved since the plan was made, at every call for a voice rendered on its
        own (block 0), and at every call with the render caches off.
    */
    static const VoiceModulationPlan& planVoices (const Snapshot& snapshot, std::uint64_t voiceBlock) noexcept
    {
        // Every voice of a block after the first asks at each of its passes: one test.
        if (snapshot.voicePlan.isCurrentFor (voiceBlock) && RenderCaches::areEnabled())
            return snapshot.voicePlan;

        return workOutVoicePlan (snapshot, voiceBlock);
    }

private:
    struct Released
    {
        ParameterValueObject::Ptr valueObject;
        bool acceptsBlockModulation = false;
        std::uint64_t generation = 0;
    };

    static const VoiceModulationPlan& workOutVoicePlan (const Snapshot& snapshot, std::uint64_t voiceBlock) noexcept;

    void sourceLinksChanged (AutoMod& source) override;
    AutoMod::Ptr makeSource (int type);
    void adopt (AutoMod& source);
    void retireSource (AutoMod* source);
    void insertSlot (ListId list, int index, AutoMod* source);
    void removeSlot (ListId list, int index);
    void replaceSlot (ListId list, int index, AutoMod* source);
    void syncAllStates (ListId list);
    bool usesVoiceStates (ListId list) const noexcept          { return list != metaList; }
    int voicesOf (ListId list) const noexcept                   { return usesVoiceStates (list) ? numVoices : 0; }
    void dropLinks (AutoMod& source);
    void changed();
    void publish();
    int indexOfParamFor (const AutoMod::Link& link) const;
    void loadLinks (AutoMod& source, const juce::ValueTree& child);
    void saveList (juce::ValueTree root, ListId list, const char* countName, const char* childPrefix) const;

    ObjectWithParamArray& paramOwner;
    juce::CriticalSection lock;
    std::array<ModSlotList, numLists> lists;
    ModSourceMakers makers;
    juce::ReferenceCountedArray<AutoMod> retired;
    std::vector<Released> pendingReleased;
    int numVoices = 0;
    double sampleRate = 0.0;
    std::uint64_t generation = 0;

    PublishedSnapshot<Snapshot> published;
    std::atomic<std::uint64_t> restoredGeneration { 0 };
    std::atomic<bool> perSampleSumsReadOnlyByVoices { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationLists)
};
