#pragma once

#include "core/dsp/LockFreeQueue.h"
#include "core/dsp/RenderCaches.h"
#include "framework/parameters/MidiParam.h"
#include "framework/parameters/ObjectWithParamArray.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

/** Base of every modulation source: LFO, envelope follower, envelope, step sequencer, knob,
    drawn curve, MIDI source and audio follower.

    A source is shared by the processor and by every voice; what differs between them lives in a
    ModState, one per voice and one for the processor. A source renders into whichever state it is
    given (process); the list passes then add the rendered values, scaled by each link's depth, to
    the parameters the source is linked to. The base class itself is the empty slot (type 0).

    Threads:
    - process, start, retrigger and pushDisplayValue run on the audio thread; they never allocate
      (states reserve their output) and only try statesLock.
    - Links, states and the base parameters are edited on the message thread or the load thread.
      Link edits are serialised by one process-wide lock and reported to the source's owner (its
      processor's ModulationLists), which publishes an immutable copy for the audio thread; the
      audio thread never reads the editing copy.
    - enabled and modType are atomics, read by the audio thread every block.
*/
class AutoMod : public juce::ReferenceCountedObject,
                public juce::ChangeBroadcaster
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutoMod>;

    /** The source types, as saved in state trees. */
    enum Type
    {
        emptySlotType = 0,
        lfoType = 1,
        envelopeFollowerType = 2,
        adsrType = 3,
        sequencerType = 4,
        metaType = 5,
        curveType = 6,
        midiSourceType = 7,
        audioFollowerType = 8,
        numTypes = 9
    };

    /** Longest block a pass renders at once; longer host blocks are processed in chunks. */
    static constexpr int maxBlockSize = ParameterValueObject::maxModSamples;
    /** What every state's output reserves, so rendering never allocates. */
    static constexpr int outputReserve = 12296;
    static constexpr int displayFifoSize = 100;
    static constexpr int displayHistorySize = 70;

    //==============================================================================
    /** One source's state for one voice (or for the processor). Belongs to the audio thread once
        published; created and released on the editing threads.
    */
    class ModState : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ModState>;

        ModState();

        float getLastOutput() const noexcept                { return output.empty() ? 0.0f : output.back(); }
        /** Sets the last output value, appending one when the output is empty. */
        void setLastOutput (float value) noexcept;
        /** Grows the output to n values (new ones 0); never beyond the reserve, so never allocates. */
        void growOutput (int n) noexcept;
        /** Readies the output for a block of n samples the source writes itself: no fill or shared
            run any longer, and exactly n values long (within the reserve; new ones 0), so that the
            last value read after the block is the block's own, also after a longer block.
        */
        void beginOwnBlock (int n) noexcept                 { forgetFill(); setOutputLength (n); }
        /** Makes the output exactly n values long (within the reserve), so its last value is the
            last value of this block even after a longer one. Blocks of one length follow each
            other: then there is nothing to do.
        */
        void setOutputLength (int n) noexcept
        {
            if ((int) output.size() != n)
                fitOutputTo (n);
        }

        /** Makes the output n copies of value (n within the reserve): the block of a source that
            renders one value a block (a MIDI value, a held envelope's sustain level, a knob).
            While the output still holds this source's fill of that value, bit for bit, at that
            length (its first and last values are checked too), nothing is written: a held
            note's blocks cost no writes. setLastOutput, a change of length and forgetFill end
            that; a source that also writes samples of its own into its output calls forgetFill
            before it does. With RenderCaches off every fill is written.
        */
        void fillOutput (const AutoMod& source, float value, int n) noexcept
        {
            // Most blocks of a held note: the output holds this fill already.
            if ((int) output.size() != n || filledBits != std::bit_cast<std::uint32_t> (value)
                || ! holdsFillOf (source) || ! RenderCaches::areEnabled())
                writeFill (source, value, n);
        }

        /** The output holds no fill any longer (see fillOutput), nor a shared run (markSharedRun). */
        void forgetFill() noexcept                          { filledBy = 0; sharedBy = 0; }

        /** Marks the output, at its present length, as a copy of the samples that source keeps for
            the voices of block `block` under the number run (never 0, never reused by source): the
            outputs of two states that carry the same mark hold the same samples, bit for bit,
            without a look at them. A source marks only outputs it has just written; any other
            change of the output (setLastOutput, a fill, a change of length) ends the mark.
        */
        void markSharedRun (const AutoMod& source, std::uint64_t block, std::uint64_t run) noexcept
        {
            sharedBy = source.getSourceId();
            sharedBlock = block;
            sharedRun = run;
            sharedSize = output.size();
        }

        /** The number of source's shared run of block `block` the output holds (see markSharedRun), or 0. */
        std::uint64_t sharedRunOf (const AutoMod& source, std::uint64_t block) const noexcept
        {
            return sharedBy == source.getSourceId() && sharedBlock == block && block != 0 && output.size() == sharedSize
                 ? sharedRun : 0;
        }

        /** Whether the whole output holds source's fill of one value (see fillOutput), which is
            then the last output: every value of the block is that one, so a link of it adds one
            number. A source that wrote samples of its own since, or another source's fill, is
            no fill of source's.
        */
        bool holdsFillOf (const AutoMod& source) const noexcept
        {
            const auto holds = [this] (float x) { return std::bit_cast<std::uint32_t> (x) == filledBits; };
            return filledBy == source.getSourceId() && ! output.empty() && holds (output.front()) && holds (output.back());
        }

        std::uint64_t noteStartCounter = 0;     // cleared by a voice at a note start (MIDI states)
        std::uint64_t noteStopCounter = 0;      // cleared by a voice at a note stop
        std::uint64_t sampleCounter = 0;
        bool isDisplayState = true;
        float inputLevel = 0.0f;
        std::vector<float> inputSamples;
        std::vector<float> output;
        int blockSize = 0;
        float time = 0.0f;
        int stage = 0;
        bool active = false;
        float releaseLevel = 0.0f;
        float phase = 0.0f;
        float spare = 0.0f;
        float followerTarget = 0.0f;
        float followerHold = 0.0f;

        /** A curve's value at an input, kept by a source that evaluates its curve once a block
            (MidiMod) while neither the curve's generation nor the input moves. Generation 0 is
            no curve's.
        */
        std::uint64_t curveGeneration = 0;
        float curveInput = 0.0f, curveValue = 0.0f;

        /** The last value pushed for display: editors read it without touching the output. */
        std::atomic<float> displayValue { 0.0f };

    private:
        void fitOutputTo (int n) noexcept;      // setOutputLength's resize, out of line
        void writeFill (const AutoMod& source, float value, int n) noexcept;   // fillOutput's writes, out of line

        std::uint64_t filledBy = 0;             // the id of the source whose fill the output holds, 0 for none
        std::uint32_t filledBits = 0;           // the value of that fill, bit for bit

        std::uint64_t sharedBy = 0;             // the id of the source whose shared run the output holds, 0 for none
        std::uint64_t sharedBlock = 0, sharedRun = 0;
        size_t sharedSize = 0;                  // the output's length when it was marked

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModState)
    };

    //==============================================================================
    /** A parameter the source drives, with its depth. Depth 0 or a deleted target contributes
        nothing; depths are not clamped, a negative one inverts the source for that target.
    */
    struct Link
    {
        juce::WeakReference<MidiParam> target;
        float scalar = 0.0f;
    };

    /** A link as the audio thread sees it: the value object it feeds (kept alive by whoever
        published the link), the depth and whether the parameter takes block modulation.
    */
    struct ResolvedLink
    {
        ParameterValueObject* target = nullptr;
        float depth = 0.0f;
        bool acceptsBlockModulation = false;
    };

    /** Whoever keeps the source in a list: told (on the editing thread) when its links change. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual void sourceLinksChanged (AutoMod& source) = 0;
    };

    //==============================================================================
    AutoMod();
    ~AutoMod() override;

    /** Audio thread: a voice (or the processor) starts the source on a state. */
    virtual void start (ModState* state, bool hardReset);
    virtual void retrigger (bool hardReset);
    /** Audio thread: renders state.blockSize values into the state's output. */
    virtual void process (ModState& state);

    /** Audio thread: process for a voice's state in the processor's block numbered block (moving
        on at every block; 0 for a voice rendered on its own). What a source works out alike for
        every voice of a block from its parameters, it may work out for the block's first voice
        only, and only with RenderCaches on. The base calls process.
    */
    virtual void processVoice (ModState& state, std::uint64_t block);

    /** Audio thread: process for a state of which only the block's last value is read (the
        processor's own state, when its voices write every per-sample sum again before they read
        it). A source may write only that last value into the output, bit for bit the one process
        writes there, and leave the block's other samples as they were; its phase, counters and
        displays move on as process moves them. The base calls process.
    */
    virtual void processLastValue (ModState& state);

    /** Editing thread: reads the source's content; the base removes every link. */
    virtual void loadState (juce::ValueTree tree);
    virtual void saveState (juce::ValueTree tree);
    /** The source's editor (the caller owns it), or null. The base asks editorFactory. */
    virtual juce::Component* createEditor();

    /** Editing thread: sample rate of the following blocks. The base stores it (getSampleRate). */
    virtual void prepare (double sampleRate);

    //==============================================================================
    // Audio-rate sources (the audio follower) render straight into their targets' buffers.

    /** True when the source reads a voice's oscillator, so the voices render it. */
    virtual bool rendersFromVoiceSource() const                { return false; }
    /** Audio thread: renders an audio-rate source's modulation for the processor. */
    virtual void processAudio (const juce::AudioBuffer<float>& buffer, double sampleRate, double tempo,
                               ModState* state, const ResolvedLink* links, int numLinks);
    /** Set by an audio-rate source that rendered this block. */
    std::atomic<bool> displayValid { false };

    //==============================================================================
    /** Editing thread: adds a state (once). */
    void addState (ModState* state);
    /** Editing thread: removes a state; a removed current state leaves currentState null. */
    void removeState (ModState* state);
    int getNumStates() const;
    bool hasState (const ModState* state) const;

    /** The state the editors show (null or one of the source's states). */
    ModState* getCurrentState() const noexcept                 { return currentState.load (std::memory_order_acquire); }

    /** Any thread: makes state the current one when it is one of the source's states and the
        states lock is free; never waits. Returns whether it did.
    */
    bool trySetCurrentState (ModState* state) noexcept;

    /** Audio thread: shows the state's last output in the editors. The current state hands its
        value over without a lock; another state becomes the current one only while statesLock
        is free (a busy lock drops its value, as a full queue drops any). Only the display
        voice's state is shown: for the others this is one test.
    */
    void pushDisplayValue (ModState* state) noexcept
    {
        if (state != nullptr && state->isDisplayState)
            showDisplayValue (*state);
    }

    /** Message thread: the current state's last displayed value clamped to 0..1 (0 with none). */
    float getLastValue() const;

    /** Message thread: moves what the audio thread queued into displayHistory. */
    void drainDisplayFifo();

    //==============================================================================
    /** Editing thread: a copy of the links, in order. */
    juce::Array<Link> getLinks() const;
    int getNumLinks() const;

    /** Editing thread: whether some link has a depth and a target still there (no copy made). */
    bool drivesAnyTarget() const;

    /** Editing thread: link edits. Each keeps the targets' source counts, prepares the target's
        modulation buffers and tells the owner, which publishes the links to the audio thread.
    */
    void addLink (MidiParam* target, float depth);
    void setLinkScalar (int index, float depth);
    void removeLink (int index);
    void removeAllLinks();
    /** Removes the links whose target matches; returns how many went. */
    int removeLinksWhere (const std::function<bool (const Link&)>& shouldRemove);

    /** The lock that serialises link edits of every source (never taken by the audio thread). */
    static juce::CriticalSection& getLinkLock();

    void setOwner (Owner* newOwner) noexcept                   { owner.store (newOwner); }
    Owner* getOwner() const noexcept                           { return owner.load(); }

    //==============================================================================
    /** Sets the source's own type field; a change message when it changes. */
    void setModType (int type);
    int getModType() const noexcept                            { return modType.load (std::memory_order_relaxed); }

    bool isEnabled() const noexcept                            { return enabled.load (std::memory_order_relaxed); }
    void setEnabled (bool shouldBeEnabled)                     { enabled.store (shouldBeEnabled); }

    /** A block's transport as a source keeps it: what setTransport and setPosition store. */
    struct Transport
    {
        double bpm = 120.0;
        int beatsPerBar = 4;
        double ppqPosition = 0.0, barLengthInQuarterNotes = 4.0;

        /** The host's values as setTransport and setPosition keep them (a tempo, bar or bar length
            that is not positive, or a value that is not finite, replaced by its default).
        */
        static Transport keptFor (double bpm, int beatsPerBar, double ppqPosition, double barLengthInQuarterNotes) noexcept;
    };

    /** Audio thread: setTransport and setPosition in one, with values Transport::keptFor has
        checked already. A pass gives the same one to every source of its lists at every block,
        so it is checked once and stored here without a call.
    */
    void holdTransport (const Transport& t) noexcept
    {
        tempo.store (t.bpm, std::memory_order_relaxed);
        numerator.store (t.beatsPerBar, std::memory_order_relaxed);
        ppq.store (t.ppqPosition, std::memory_order_relaxed);
        barLength.store (t.barLengthInQuarterNotes, std::memory_order_relaxed);
    }

    /** The tempo and bar length the owner's pass last gave (120 BPM and 4 beats when none). */
    void setTransport (double bpm, int beatsPerBar) noexcept;
    double getTempo() const noexcept                           { return tempo.load (std::memory_order_relaxed); }
    int getBeatsPerBar() const noexcept                        { return numerator.load (std::memory_order_relaxed); }

    /** The block's host position in quarter notes and the bar length in quarter notes (from
        CustomPlayHead::getBarLengthInQuarterNotes; 4 when not positive). Audio thread, per block.
    */
    void setPosition (double ppqPosition, double barLengthInQuarterNotes) noexcept;
    double getPpqPosition() const noexcept                     { return ppq.load (std::memory_order_relaxed); }
    double getBarLengthInQuarterNotes() const noexcept         { return barLength.load (std::memory_order_relaxed); }

    /** One measure (bar) in seconds at the current tempo: every source measures "Length" and
        beat-unit rates with it.
    */
    double getSecondsPerMeasure() const noexcept               { return getBarLengthInQuarterNotes() * 60.0 / getTempo(); }

    /** The processing rate the owner prepared the source with; 0 until prepared. */
    double getSampleRate() const noexcept                      { return processingRate.load (std::memory_order_relaxed); }

    /** A number no other source of the process has (never 0). */
    std::uint64_t getSourceId() const noexcept                 { return sourceId; }

    /** A drawing of the type's icon in a 20 x 20 box; empty for types outside 0..8. */
    juce::Path getTypeIcon() const;
    static juce::Path getTypeIcon (int type);

    /** The source's named parameter (base: "Sync", "Range", "Loop Mode"), or null. */
    MidiParam* getParam (const juce::String& paramName) const;

    //==============================================================================
    std::atomic<bool> enabled { true };
    juce::Colour colour;
    LockFreeQueue::Ptr displayFifo;
    juce::Array<float> displayHistory;
    int displayHistoryPos = 0;
    juce::String name;
    bool fixed = false;
    juce::WeakReference<MidiParam> dedicatedParam;

    MidiParam* syncParam = nullptr;
    MidiParam* rangeParam = nullptr;
    MidiParam* loopModeParam = nullptr;
    ObjectWithParamArray::ParamList params;

    /** Builds a source's editor by its type (the empty slot's type selector, the envelope's
        panel, ...); set by the GUI, which the framework does not depend on.
    */
    static inline std::function<juce::Component* (AutoMod&)> editorFactory;

    /** The colour the first source's hue rotates from. */
    static inline const juce::Colour baseColour { 0xff3d8fd1 };

protected:
    /** Adds a parameter the source owns (range, units and default set by the caller). */
    MidiParam* addParam (const juce::String& paramName, juce::NormalisableRange<float> range);

    /** Adds "Length": a cycle or sweep in measures, 1/8..8 in beat units, 1 at the middle. */
    MidiParam* addLengthParam();

    /** Makes listener hear broadcaster: at once on the message thread, else through a call posted
        to it (skipped when this source is gone by then). Both must belong to this source.
    */
    void listenOnMessageThread (juce::ChangeBroadcaster& broadcaster, juce::ChangeListener& listener);

    juce::ReferenceCountedArray<ModState> states;
    juce::CriticalSection statesLock;
    std::atomic<ModState*> currentState { nullptr };

private:
    void linksChanged();
    void showDisplayValue (ModState& state) noexcept;

    juce::Array<Link> links;        // the editing copy, under getLinkLock()
    std::atomic<int> modType { emptySlotType };
    std::atomic<Owner*> owner { nullptr };
    std::atomic<double> tempo { 120.0 };
    std::atomic<int> numerator { 4 };
    std::atomic<double> ppq { 0.0 }, barLength { 4.0 };
    std::atomic<double> processingRate { 0.0 };
    const std::uint64_t sourceId;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutoMod)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoMod)
};

//==============================================================================
/** Makes a state list as long as a source list, state i belonging to source i: new states are
    appended and given to their source, surplus states are removed and taken from their source.
    Editing thread; the caller holds the lists' locks.
*/
void syncModStates (juce::ReferenceCountedArray<AutoMod::ModState>& stateList,
                    const juce::ReferenceCountedArray<AutoMod>& modList);
