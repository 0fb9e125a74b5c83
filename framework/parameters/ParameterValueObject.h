#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <memory>

/** The shared value behind one or more parameters.

    Holds the normalised and the plain value, three unit systems (unquantised units, beats in
    measures, pitch in semitones) each with a scale range (what the host's 0..1 spans) and a limit
    range (what the plain value may not leave), the beat and pitch quantisation, the block-rate
    modulation offset, the per-sample modulation buffers, recorded automation and the data the
    controls draw with. Every parameter that shows the value holds a reference and listens to it.

    Threads: the value itself (normalisedValue, plainValue, blockModOffset, the flags the audio
    thread reads) is atomic, so the audio thread and the message thread may both set it. Listener
    calls are made only on the message thread: a change made on any other thread marks the
    listeners pending, and dispatchPendingNotifications() (called on the message thread) calls
    them. The modulation buffers belong to the audio thread. Ranges and units are edited on the
    message thread or while a state loads.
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
    };

    /** Implemented by whatever shows the value (the parameters). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void valueObjectChanged (ParameterValueObject*) = 0;
    };

    ParameterValueObject();
    ~ParameterValueObject() override;

    //==============================================================================
    /** The active unit system's scale range (what the host's 0..1 spans). */
    const Range& getCurrentRange() const noexcept              { return activeUnit().scaleRange; }
    /** The active unit system's limit range (what the plain value may not leave). */
    const Range& getMaxRange() const noexcept                  { return activeUnit().limitRange; }

    void setRange (float low, float high);
    void setMaxRange (float low, float high);
    void setSkew (double skew);
    void setSymmetricSkew (bool symmetric);
    void resetRangeToMax();
    void setUnitRange (int unit, const Range& range, int a, int b);

    void setDefaultValue (float value, bool isNormalised);
    float getDefaultValue() const noexcept;

    UnitRecord& getUnit (int mode) noexcept;
    const UnitRecord& getUnit (int mode) const noexcept;
    UnitRecord& activeUnit() noexcept                           { return getUnit (unitMode.load (std::memory_order_relaxed)); }
    const UnitRecord& activeUnit() const noexcept               { return getUnit (unitMode.load (std::memory_order_relaxed)); }

    //==============================================================================
    void setUnits (const juce::String& newUnits);
    const juce::String& getUnits() const noexcept               { return units; }

    void setQIndex (int q);
    void setPitchQIndex (int p);
    void setPitchQuantisation (int key)                         { pitchUnit.baseKey = key; }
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

    static float quantiseBeat (int qIndex, float v) noexcept;
    static float quantisePitch (int mask, int baseKey, float v) noexcept;

    //==============================================================================
    float getPlainValue() const noexcept                        { return plainValue.load (std::memory_order_relaxed); }
    float getNormalisedValue() const noexcept                   { return normalisedValue.load (std::memory_order_relaxed); }
    void storeNormalisedValue (float n) noexcept                { normalisedValue.store (n, std::memory_order_relaxed); }

    /** Stores a plain value. With notify, the listeners are called: at once on the message
        thread, later (dispatchPendingNotifications) from any other thread. Real-time safe.
    */
    void setPlainValue (float v, bool notify);

    /** Calls the listeners now (message thread) or asynchronously on the message thread. */
    void notifyListeners (bool now);

    /** Message thread: calls the listeners when a change from another thread left them pending. */
    void dispatchPendingNotifications();

    void addListener (Listener* l)                              { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l)                           { listeners.removeFirstMatchingValue (l); }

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
    void resetModulationDisplay() noexcept;
    void publishModulation() noexcept;

    /** Message thread: allocates the modulation buffers ahead of the first block. */
    void prepareModulationBuffers();

    float getBlockModOffset() const noexcept                    { return blockModOffset.load (std::memory_order_relaxed); }
    void setBlockModOffset (float offset) noexcept              { blockModOffset.store (offset, std::memory_order_relaxed); }

    //==============================================================================
    std::atomic<int> gestureCount { 0 };
    std::atomic<int> lastChangeGesture { 0 };

    juce::Path icon, altIcon;
    std::array<juce::FillType, 4> fills;
    juce::Colour colour { 0x00ffffffu };
    juce::String units;

    std::atomic<int> qIndex { 0 };
    std::atomic<int> pitchQIndex { 1 };
    std::atomic<bool> isSwitch { false };

    std::atomic<float> normalisedValue { 0.0f };
    std::atomic<bool> hasBeenSet { false };
    std::atomic<float> plainValue { 0.0f };
    std::atomic<bool> recording { false };
    bool debug = false;                           // a developer watches this value
    std::atomic<float> blockModOffset { 0.0f };

    std::array<float, maxModSamples> voiceModBuffer {};
    std::atomic<float> displayModOffset { 0.0f };
    float blockModSum = 0.0f;
    int modSourceCount = 0;
    bool sampleModEnabled = false;

    std::unique_ptr<float[]> modInput, modOutput;
    int modCapacity = 0;
    std::atomic<bool> modApplied { false };       // this block's per-sample modulation is in modOutput
    std::atomic<bool> modOutputValid { false };   // modOutput may be read by the channel strip
    std::atomic<float> modMax { 0.0f }, modMin { 0.0f };
    juce::Colour modColour { juce::Colours::yellow };
    std::array<float, modHistorySize> modHistory {};
    int modHistoryIndex = 0;

    UnitRecord pitchUnit, unqUnit, beatUnit;
    std::atomic<int> unitMode { unqMode };

    juce::Value gesture { juce::var (false) };
    juce::Value touched { juce::var (true) };
    std::atomic<juce::uint32> lastValueChangeTime { 0 };

private:
    void handleAsyncUpdate() override;
    void callListeners();
    void clampToModeLimits();
    void storePlain (float v) noexcept;
    static bool hasCustomMapping (const Range& r);

    juce::Array<Listener*> listeners;   // message thread; called last to first
    std::atomic<bool> gestureOpen { false };
    std::atomic<bool> touchedFlag { true };
    std::atomic<bool> notificationPending { false };

    juce::CriticalSection automationLock;
    juce::Array<AutomationPoint> automationPoints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterValueObject)
};
