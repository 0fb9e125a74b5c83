#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include "core/realtime/PublishedSnapshot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

/** The shared value behind one or more parameters.

    Holds the normalised value with the plain value it stands for (what a state saves), the plain
    value played (after the block modulation and the limit range), three unit systems (unquantised units, beats in
    measures, pitch in semitones) each with a scale range (what the host's 0..1 spans) and a limit
    range (what the plain value may not leave), the beat and pitch quantisation, the block-rate
    modulation offset, the per-sample modulation buffers, recorded automation and the data the
    controls draw with. Every parameter that shows the value holds a reference and listens to it.

    Threads: the value itself (the normalised value, plainValue, blockModOffset, the flags the audio
    thread reads) is atomic, so the audio thread and the message thread may both set it. Listener
    calls are made only on the message thread: a change made on any other thread marks the
    listeners pending, and dispatchPendingNotifications() (called on the message thread) calls
    them. The modulation buffers belong to the audio thread.

    The unit systems, their ranges and the units text are one immutable RangeSet, published as a
    whole (SharedPublishedSnapshot): an edit (any thread but the audio thread; edits are
    serialised by a lock of their own) builds a new set and publishes it, and every reader sees
    one whole set. Code on threads other than the message thread reads through readRanges(); the
    reference getters are for the length of one call. Replaced sets are freed on the message
    thread (collectRetiredRanges, from the parameters' timer).
*/
class ParameterValueObject : public juce::ReferenceCountedObject,
                             public juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueObject>;
    using Range = juce::NormalisableRange<float>;

    /** Length of the per-sample modulation buffers; longer blocks are modulated up to this length. */
    static constexpr int maxModSamples = 8192;
    static constexpr int modHistorySize = 64;

    enum UnitMode { unqMode = 0, beatMode = 1, pitchMode = 2 };

    /** One unit system: its two ranges, its name and its default (a linear proportion 0..1). */
    struct UnitRecord
    {
        bool available = false;
        Range scaleRange;
        Range limitRange;
        int baseKey = 0;
        int baseKeyMenu = 0;
        juce::String unitName;
        float defaultValue = 0.0f;
        bool customMapping = false;     // the scale range converts with functions of its own
        void (*blockFrom0to1) (float*, int) noexcept = nullptr;   // that conversion for a whole block, where there is one
    };

    /** Everything about the value's units and ranges, replaced as a whole. */
    struct RangeSet
    {
        UnitRecord unq, beat, pitch;
        int mode = unqMode;
        juce::String units;

        UnitRecord& unit (int m) noexcept                       { return m == beatMode ? beat : (m == pitchMode ? pitch : unq); }
        const UnitRecord& unit (int m) const noexcept           { return m == beatMode ? beat : (m == pitchMode ? pitch : unq); }
        const UnitRecord& active() const noexcept               { return unit (mode); }
        UnitRecord& active() noexcept                           { return unit (mode); }
    };

    using RangeReader = SharedPublishedSnapshot<RangeSet>::Reader;

    /** Implemented by whatever shows the value (the parameters). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void valueObjectChanged (ParameterValueObject*) = 0;

        /** Message thread: another listener has just edited the value (see announceEdit). */
        virtual void valueEditedThroughAnother (ParameterValueObject*) {}
    };

    ParameterValueObject();
    ~ParameterValueObject() override;

    //==============================================================================
    /** The ranges as one whole set, for as long as the reader is open. Any thread; never
        allocates or waits.
    */
    RangeReader readRanges() const noexcept                     { return ranges.read(); }

    /** Moves whenever a new range set is published (see SharedPublishedSnapshot::getGeneration). */
    std::uint64_t getRangesGeneration() const noexcept          { return ranges.getGeneration(); }

    /** The active unit system's scale range (what the host's 0..1 spans), for one call. */
    const Range& getCurrentRange() const noexcept              { return ranges.getCurrent().active().scaleRange; }
    /** The active unit system's limit range (what the plain value may not leave), for one call. */
    const Range& getMaxRange() const noexcept                  { return ranges.getCurrent().active().limitRange; }

    void setRange (float low, float high);
    void setMaxRange (float low, float high);
    void setSkew (double skew);
    void setSymmetricSkew (bool symmetric);
    void resetRangeToMax();
    void setUnitRange (int unit, const Range& range, int a, int b);
    void setUnitName (int unit, const juce::String& name);

    /** Changes the ranges: edit gets a copy of the current set, which is then published whole;
        the set it replaces is freed by the parameters' walk, which every edit asks for once it
        has left its work. Any thread but the audio thread.
    */
    template <typename Edit>
    void editRanges (Edit&& edit)
    {
        {
            const juce::ScopedLock sl (rangeEditLock);
            auto next = std::make_unique<RangeSet> (ranges.getCurrent());
            edit (*next);
            unitMode.store (next->mode);
            ranges.publish (std::move (next));
        }

        countValueStore();

        askForRetiredRangesCollection();
    }

    /** Message thread: frees the range sets that no reader can still use. */
    void collectRetiredRanges()                                 { ranges.collectGarbage(); }

    /** How many replaced range sets wait to be freed. Any thread. */
    size_t getNumRetiredRangeSets() const noexcept              { return ranges.getNumAwaitingRelease(); }

    void setDefaultValue (float value, bool isNormalised);
    float getDefaultValue() const noexcept;

    /** A unit system of the current set, for one call. */
    const UnitRecord& getUnit (int mode) const noexcept         { return ranges.getCurrent().unit (mode); }
    const UnitRecord& activeUnit() const noexcept               { return ranges.getCurrent().active(); }

    //==============================================================================
    void setUnits (const juce::String& newUnits);
    juce::String getUnits() const                               { return readRanges()->units; }

    void setQIndex (int q);
    void setPitchQIndex (int p);
    void setPitchQuantisation (int key)                         { editRanges ([key] (RangeSet& r) { r.pitch.baseKey = key; }); }
    int getQIndex() const noexcept                              { return qIndex.load (std::memory_order_relaxed); }
    int getPitchQIndex() const noexcept                         { return pitchQIndex.load (std::memory_order_relaxed); }
    int getUnitMode() const noexcept                            { return unitMode.load (std::memory_order_relaxed); }
    bool usesAltUnits() const noexcept                          { return getUnitMode() != unqMode; }
    bool isSwitchValue() const noexcept                         { return isSwitch.load (std::memory_order_relaxed); }
    void setSwitch (bool shouldBeSwitch) noexcept               { isSwitch.store (shouldBeSwitch); }

    /** Moves a plain value onto the beat grid or the pitch scale chosen by the quantisation
        indices; non-finite values count as 0. Real-time safe.
    */
    float quantise (float v) const noexcept;

    /** A plain value as the value may hold it: quantised, a switch's rounded to a whole number,
        then snapped onto scale (the active scale range of one whole set: clamped into it and
        onto its interval). A legal value comes back unchanged. Real-time safe.
    */
    float legalPlainValue (const Range& scale, float v) const noexcept;

    static float quantiseBeat (int qIndex, float v) noexcept;
    static float quantisePitch (int mask, int baseKey, float v) noexcept;

    //==============================================================================
    float getPlainValue() const noexcept                        { return plainValue.load (std::memory_order_relaxed); }
    float getNormalisedValue() const noexcept                   { return normalisedValue.load (std::memory_order_relaxed); }

    void storeNormalisedValue (float n) noexcept
    {
        normalisedValue.store (n, std::memory_order_relaxed);
        countValueStore();
    }

    /** The legal plain value the normalised value was worked out from (set from a host value, or
        loaded from a state as it was stored), before the block modulation and the limit range:
        what a state saves while it still stands for the normalised value.
    */
    float getUnmodulatedPlainValue() const noexcept             { return unmodulatedPlainValue.load (std::memory_order_relaxed); }

    /** Stores the normalised value with the legal plain value it stands for. Real-time safe. */
    void storeUnmodulatedValue (float normalised, float plain) noexcept
    {
        unmodulatedPlainValue.store (plain, std::memory_order_relaxed);
        normalisedValue.store (normalised, std::memory_order_relaxed);
        countValueStore();
    }

    /** How many normalised values and range sets any value object of the process has stored
        or published so far. Raised after each store, so a reader that reads it before the values
        and the range sets' counts, and finds it where it was, knows that none of them moved
        since it read them under that count. Any thread.
    */
    static std::uint64_t getValueStores() noexcept              { return valueStores.load (std::memory_order_acquire); }

    /** Stores a plain value. With notify, the listeners are called: at once on the message
        thread, later (dispatchPendingNotifications) from any other thread. Real-time safe.
    */
    void setPlainValue (float v, bool notify);

    /** Calls the listeners now (message thread) or asynchronously on the message thread. */
    void notifyListeners (bool now);

    /** Message thread: calls the listeners when a change from another thread left them pending. */
    void dispatchPendingNotifications();

    /** Message thread: tells every listener but editor that editor has just edited the value
        (an edit made by hand or by a control, not a stored value that a state applies).
    */
    void announceEdit (const Listener* editor);

    void addListener (Listener* l)                              { listeners.addIfNotAlreadyThere (l); numListeners.store (listeners.size()); }
    void removeListener (Listener* l)                           { listeners.removeFirstMatchingValue (l); numListeners.store (listeners.size()); }

    //==============================================================================
    /** Opens a gesture (any thread). The gesture Value follows on the message thread. */
    void beginGesture() noexcept;
    /** Closes a gesture (any thread). */
    void endGesture() noexcept;
    bool isGestureOpen() const noexcept                         { return gestureOpen.load(); }
    void setTouched (bool isTouched) noexcept;
    bool isTouchedFlagSet() const noexcept                      { return touchedFlag.load(); }

    /** Message thread: brings the gesture and touched Values up to date with their flags. */
    void syncValues();

    bool hasModSources() const noexcept                         { return modSourceCount > 0; }

    void setColour (juce::Colour c, bool fullAlpha);
    juce::Colour getColour() const noexcept                     { return colour.withAlpha (1.0f); }
    void setIcon (const juce::Path& p)                          { icon = p; }
    void setAltIcon (const juce::Path& p)                       { altIcon = p; }

    //==============================================================================
    /** Records an automation point (message thread only). A time already present is ignored. */
    void addAutomationPoint (float value, float time);

    struct AutomationPoint { float value; double time; };
    juce::Array<AutomationPoint> getAutomationPoints() const;

    //==============================================================================
    /** Audio thread: zeroes the first n modulation inputs (allocates only on first use). */
    void clearModulationBuffer (int n);
    /** Audio thread: turns modInput into per-sample plain values in modOutput. */
    void applyModulation (int n);
    void clearVoiceModBuffer (int n) noexcept;

    /** In place: proportions (0..1, clamped by the caller) become plain values of the unit
        system, as applyModulation converts them. Any thread; never allocates.
    */
    static void proportionsToPlain (const UnitRecord& unit, float* values, int n) noexcept;
    /** Any thread: the display extremes drop to 0 now; the buffers and the history are cleared
        by the audio thread at its next clearModulationBuffer.
    */
    void resetModulationDisplay() noexcept;
    void publishModulation() noexcept;

    /** Allocates the modulation buffers ahead of the first block (once; any thread but the audio
        thread). The value object's own passes touch the buffers only once they are ready.
    */
    void prepareModulationBuffers();

    float getBlockModOffset() const noexcept                    { return blockModOffset.load (std::memory_order_relaxed); }

    void setBlockModOffset (float offset) noexcept
    {
        blockModOffset.store (offset, std::memory_order_relaxed);

        if (offset != 0.0f)
            noteModulationShown();
    }

    /** The extremes of a block's per-sample modulation, which the controls draw: replaced by a
        block's own, or widened by another pass over the same block.
    */
    void setModulationExtremes (float smallest, float largest) noexcept;
    void widenModulationExtremes (float smallest, float largest) noexcept;

    /** Whether this value's modulation has ever shown (its block offset or its per-sample
        extremes left 0), and how many values of the whole process have shown one so far.
        Controls that show modulation keep looking at values that have shown one, and look again
        at those that never did only once the count has moved. Any thread.
    */
    bool hasShownModulation() const noexcept                    { return modulationShown.load (std::memory_order_relaxed); }
    static std::uint32_t getDisplayModulationStarts() noexcept  { return displayModulationStarts.load (std::memory_order_acquire); }

    //==============================================================================
    std::atomic<int> gestureCount { 0 };
    std::atomic<int> lastChangeGesture { 0 };

    juce::Path icon, altIcon;
    std::array<juce::FillType, 4> fills;
    juce::Colour colour { 0x00ffffffu };

    std::atomic<int> qIndex { 0 };
    std::atomic<int> pitchQIndex { 1 };
    std::atomic<bool> isSwitch { false };

    std::atomic<float> unmodulatedPlainValue { 0.0f };
    std::atomic<bool> hasBeenSet { false };
    std::atomic<float> plainValue { 0.0f };
    std::atomic<bool> recording { false };
    bool debug = false;                           // a developer watches this value
    std::atomic<float> blockModOffset { 0.0f };

    /** The per-sample modulation one pass adds to the value (maxModSamples samples, all 0 until a
        pass writes them). Most values are never modulated: until prepare() (done when a
        modulation link first targets the value) the buffer reads as zeros shared by every value,
        so a value object stays small and quick to make, and has nothing to write to.

        Threads: prepare on any thread but the audio thread; the samples belong to the audio thread.
    */
    class VoiceModBuffer
    {
    public:
        VoiceModBuffer() = default;
        ~VoiceModBuffer()                                       { delete[] own.load(); }

        /** Gives the value a zeroed buffer of its own, once; later calls do nothing. */
        void prepare();
        bool isPrepared() const noexcept                        { return own.load (std::memory_order_acquire) != nullptr; }

        /** The buffer to write to: nullptr until prepare. */
        float* getWritable() noexcept                           { return own.load (std::memory_order_acquire); }

        const float* data() const noexcept;
        float operator[] (size_t i) const noexcept              { return data()[i]; }
        const float* begin() const noexcept                     { return data(); }
        const float* end() const noexcept                       { return data() + maxModSamples; }

    private:
        std::atomic<float*> own { nullptr };

        JUCE_DECLARE_NON_COPYABLE (VoiceModBuffer)
    };

    VoiceModBuffer voiceModBuffer;
    std::atomic<float> displayModOffset { 0.0f };
    float blockModSum = 0.0f;
    int modSourceCount = 0;
    bool sampleModEnabled = false;

    std::unique_ptr<float[]> modInput, modOutput;
    int modCapacity = 0;
    std::atomic<bool> modApplied { false };       // this block's per-sample modulation is in modOutput
    std::atomic<bool> modOutputValid { false };   // modOutput may be read by the channel strip
    std::atomic<float> modMax { 0.0f }, modMin { 0.0f };     // set through setModulationExtremes and widenModulationExtremes
    juce::Colour modColour { juce::Colours::yellow };
    std::array<float, modHistorySize> modHistory {};
    int modHistoryIndex = 0;

    std::atomic<int> unitMode { unqMode };     // follows the published set's mode

    juce::Value gesture { juce::var (false) };
    juce::Value touched { juce::var (true) };
    std::atomic<juce::uint32> lastValueChangeTime { 0 };

private:
    void handleAsyncUpdate() override;
    void askForRetiredRangesCollection() noexcept;
    void callListeners();
    void clampToModeLimits();
    void storePlain (float v) noexcept;
    static bool hasCustomMapping (const Range& r);
    static void setUnitsIn (RangeSet& r, const juce::String& newUnits);

    static std::unique_ptr<const RangeSet> makeInitialRanges();

    /** Marks the value and, the first time, counts it: after the value's own stores, so a
        reader that sees the count sees them (a plain load while the mark is already set).
    */
    void noteModulationShown() noexcept
    {
        if (! modulationShown.load (std::memory_order_relaxed))
        {
            modulationShown.store (true, std::memory_order_relaxed);
            displayModulationStarts.fetch_add (1, std::memory_order_release);
        }
    }

    std::atomic<bool> modulationShown { false };
    static inline std::atomic<std::uint32_t> displayModulationStarts { 0 };

    static void countValueStore() noexcept                      { valueStores.fetch_add (1, std::memory_order_release); }

    // Written only through storeNormalisedValue and storeUnmodulatedValue, which count the store.
    std::atomic<float> normalisedValue { 0.0f };
    static inline std::atomic<std::uint64_t> valueStores { 0 };

    SharedPublishedSnapshot<RangeSet> ranges { makeInitialRanges() };
    juce::CriticalSection rangeEditLock;    // serialises edits; never taken by the audio thread

    juce::Array<Listener*> listeners;   // message thread; called last to first
    std::atomic<int> numListeners { 0 }; // the list's size, for the threads that only ask whether to notify
    std::atomic<bool> gestureOpen { false };
    std::atomic<bool> touchedFlag { true };
    std::atomic<bool> notificationPending { false };
    std::atomic<bool> modBuffersReady { false }, modDisplayResetRequested { false };
    juce::SpinLock modBufferLock;     // serialises prepareModulationBuffers

    juce::CriticalSection automationLock;
    juce::Array<AutomationPoint> automationPoints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterValueObject)
};
