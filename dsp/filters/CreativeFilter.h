#pragma once

#include "core/realtime/RetireList.h"
#include "core/realtime/SingleSlotMailbox.h"
#include "dsp/filters/FilterTopology.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

/** The filter object the rest of the product uses: voices, the flow filter and the EQ bands.

    It hides the nineteen filter circuits behind four continuous parameters (cutoff, resonance,
    drive, slope, in the units of the current circuit's knobs), a filter mode, stereo or mono block
    processing with per-sample modulation, a 10 ms crossfade when the circuit changes, and a
    display instance that answers magnitude questions without touching the audio path.

    Threads:
    - Any thread: the parameter setters and setFilterMode (atomic targets that the audio thread
      reads at block start), requestType, and the queries of the effective type.
    - Message thread: setType (builds the new pair of circuits and hands it over through a
      single-slot mailbox), the display calls (getMagnitudeForFrequency, setDisplayParameters,
      getParameterInfo, getParameterName). The display instance belongs to this thread alone.
    - Audio thread: process, processMono, setModulationBuffers, setModulationHeld,
      commitPendingType, applyPendingTypeNow, reset. Circuits the audio thread stops using go to a
      retire list that the message thread empties; nothing is allocated or freed here.
    - prepare runs while the audio thread is not processing, and not concurrently with the display
      calls.
*/
class CreativeFilter
{
public:
    static constexpr int defaultType = 13;
    static constexpr float crossfadeTime = 0.01f;

    /** Retires replaced circuits to a list of its own. */
    CreativeFilter();

    /** Retires replaced circuits to the owner's list, which must outlive this filter. */
    explicit CreativeFilter (RetireList& sharedRetireList);

    ~CreativeFilter();

    //==============================================================================
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Snaps the smoothed parameters to their targets and clears the circuits' signal state. */
    void reset() noexcept;

    //==============================================================================
    /** Parameter targets, in the current circuit's knob units. The cutoff is clamped to 20..20000 Hz. */
    void setCutoff (float hertz) noexcept;
    void setResonance (float value) noexcept;
    void setDrive (float value) noexcept;
    void setSlope (float value) noexcept;

    float getCutoffTarget() const noexcept          { return targets[cutoffParam].load (std::memory_order_relaxed); }
    float getResonanceTarget() const noexcept       { return targets[resonanceParam].load (std::memory_order_relaxed); }
    float getDriveTarget() const noexcept           { return targets[driveParam].load (std::memory_order_relaxed); }
    float getSlopeTarget() const noexcept           { return targets[slopeParam].load (std::memory_order_relaxed); }

    /** Asks the audio path to jump its smoothed parameters to their targets at its next block,
        without a ramp and without touching the circuits' signal state. Any thread.
    */
    void requestSnap() noexcept                     { snapRequested.store (true, std::memory_order_release); }

    /** Any integer is stored; the audio path applies it at its next block. */
    void setFilterMode (int mode) noexcept;
    int getFilterMode() const noexcept              { return modeTarget.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Records the index the next type change will install, for getEffectiveType. Indices
        outside 0..18 are ignored.
    */
    void requestType (int index) noexcept;

    /** Builds a prepared pair of circuits of the index (0..18; anything else gives circuit 0) and
        hands it to the audio thread, which installs it at its next block and crossfades into it.
        A second call before that block replaces the first pair. Also rebuilds the display
        instance. Message thread; allocates.
    */
    void setType (int index);

    /** True while a pair built by setType waits for the audio thread. */
    bool isTypePending() const noexcept             { return mailbox.hasItem(); }

    /** The index editors show: the pending one while a change waits, else the audio path's. */
    int getEffectiveType() const noexcept;

    /** The index of the circuits the audio path runs. */
    int getCurrentType() const noexcept             { return currentType.load (std::memory_order_acquire); }

    //==============================================================================
    /** Filters a block in place: channel 0 and, when present, channel 1 (further channels are left
        untouched); a one-channel block goes to processMono.
    */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** Filters one channel in place with the left circuit. Any length: no buffer limits it. */
    void processMono (float* samples, int numSamples) noexcept;

    /** Per-sample values for the four parameters (each may be null) for the next block only. */
    void setModulationBuffers (const float* cutoff, const float* resonance, const float* drive,
                               const float* slope, int length) noexcept
    {
        modulationBuffers = { cutoff, resonance, drive, slope };
        modulationLength = juce::jmax (0, length);
    }

    /** Marks, for the next block only, the buffers of setModulationBuffers that hold one value
        at every sample: of those only the first value is read. Call after setModulationBuffers.
    */
    void setModulationHeld (const std::array<bool, 4>& held) noexcept
    {
        modulationHeld = held;      // read only where a buffer is set
    }

    /** Installs a waiting pair with a crossfade; process does this at block start. */
    bool commitPendingType() noexcept;

    /** Installs a waiting pair without a fade (at a voice's note start, where a fade would sound
        as a glide). Returns true when there was one.
    */
    bool applyPendingTypeNow() noexcept;

    /** 0 at the start of a type crossfade, 1 when none is running. Audio thread. */
    float getCrossfadePosition() const noexcept;

    //==============================================================================
    /** Shows other values than the audio path's on the display (e.g. a voice's modulated ones),
        until the targets next change. Message thread.
    */
    void setDisplayParameters (float cutoff, float resonance, float drive, float slope);

    /** The display circuit's linear gain at a frequency for a sample rate. Message thread. */
    float getMagnitudeForFrequency (float frequency, float sampleRate);

    /** The descriptor of knob 0..3 of the circuit the user will hear, in the current mode's set. */
    ParamDescriptor getParameterInfo (int knob);

    /** The descriptor of a knob of any circuit in a mode; needs no instance state. */
    static ParamDescriptor getParameterInfoForType (int knob, int type, int mode);

    juce::String getParameterName (int knob)        { return getParameterInfo (knob).getLabel(); }

    /** Whether the mode menus offer 9..11 for the effective circuit. */
    bool hasMorphModes() const noexcept;

    //==============================================================================
    /** Raised whenever the response may have moved; the owner clears it after redrawing. */
    std::atomic<bool> responseChanged { true };

    /** Owner data kept with the filter: the cached response curve (message thread), the EQ band's
        flags and the colour of its curve.
    */
    std::vector<double> responseCurve;
    std::atomic<bool> bandSet { false }, bandEnabled { false };
    std::atomic<bool> useLeft { true }, useRight { true };
    juce::uint32 colour = 0xFFFFA500;

protected:
    /** Moves on every change of a knob's target, from any thread. */
    juce::uint32 getTargetsVersion() const noexcept { return targetsVersion.load (std::memory_order_acquire); }

private:
    enum Param { cutoffParam = 0, resonanceParam, driveParam, slopeParam, numParams };
    using Values = std::array<float, numParams>;

    /** Left and right circuits of one index, handed over and retired as one. */
    struct TopologyPair : Retirable
    {
        int type = defaultType;
        std::unique_ptr<FilterTopology> left, right;
    };

    std::unique_ptr<TopologyPair> buildPair (int type, const Values& values) const;
    void setTarget (Param, float value) noexcept;
    Values loadTargets() const noexcept;

    // Audio thread
    void beginBlock() noexcept;
    void endBlock() noexcept;
    void initialise();
    bool takePendingType (bool withFade) noexcept;
    void install (RetiringPtr<TopologyPair> pair, bool withFade) noexcept;
    void pullTargets() noexcept;
    void snapSmoothers() noexcept;
    Values currentValues() const noexcept;
    void applyValues (const Values& values, bool restartControlRate) noexcept;
    void applyValuesAgain() noexcept;
    void applySlowKnobsIfChanged() noexcept;
    void applyModeIfChanged() noexcept;
    bool isFading() const noexcept;
    void processSteady (float* left, float* right, int numSamples) noexcept;
    void processModulated (float* left, float* right, int numSamples) noexcept;
    std::optional<Values> heldOverRun (int start, int length) const noexcept;
    std::optional<Values> heldBlockKnobs (int numSamples) const noexcept;
    void processHeldBlock (float* left, float* right, int numSamples, const Values& held) noexcept;

    /** What a held block reads beyond the filter's own state, bit for bit: which knobs have a
        buffer and its first value (every buffer held over the block), the targets' version and the
        mode asked for. A held block whose inputs compare equal to those of the held block right
        before it, which left the circuits where its knobs would not move them, is that block again.
    */
    struct HeldBlockInputs
    {
        std::array<std::uint32_t, numParams> bufferValues {};     // 0 where a knob has no buffer
        std::array<bool, numParams> buffered {};
        juce::uint32 targetsVersion = 0;
        int mode = 0;

        bool operator== (const HeldBlockInputs&) const = default;
    };

    std::optional<HeldBlockInputs> heldBlockInputs (int numSamples) const noexcept;
    void processStandingBlock (float* left, float* right, int numSamples) noexcept;
    void sizeKnobRun (int blockSize);
    void processCrossfade (float* left, float* right, int numSamples) noexcept;
    static void silenceFromFirstNonFinite (float* samples, int numSamples, FilterTopology& circuit) noexcept;

    /** silenceFromFirstNonFinite of both channels of a stereo block with the current circuits. */
    void silenceStereoFromFirstNonFinite (float* left, float* right, int numSamples) noexcept;

    // Message thread
    void rebuildDisplay (int type);
    void syncDisplay();

    //==============================================================================
    std::unique_ptr<RetireList> ownRetireList;
    RetireList& retireList;
    SingleSlotMailbox<TopologyPair> mailbox { retireList };

    std::array<std::atomic<float>, numParams> targets;
    std::atomic<int> modeTarget { FilterModes::peak };
    std::atomic<juce::uint32> targetsVersion { 0 };
    std::atomic<bool> snapRequested { false };
    std::atomic<int> requestedType { defaultType };
    std::atomic<int> currentType { defaultType };
    std::atomic<double> preparedSampleRate { 44100.0 };
    std::atomic<int> preparedBlockSize { 512 };

    // Audio thread
    RetiringPtr<TopologyPair> current, previous;
    int previousType = defaultType;
    int appliedMode = FilterModes::peak;
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, numParams> smoothers;
    Values lastApplied { 1000.0f, 0.707f, 1.0f, 1.0f };
    Values appliedAtControlTick { 1000.0f, 0.707f, 1.0f, 1.0f };
    std::array<const float*, numParams> modulationBuffers {};
    std::array<bool, numParams> modulationHeld {};     // a buffer of one value: only its first is read
    int modulationLength = 0;
    int fadeLength = 441, fadeDone = 441;
    juce::AudioBuffer<float> scratch;
    std::vector<float> knobValues;                 // numParams runs of knobRunLength values
    std::vector<juce::uint8> knobSetAt;
    int knobRunLength = 0;
    std::optional<HeldBlockInputs> standingHeldBlock;     // the last block's, while it left the circuits standing

    // Message thread
    std::unique_ptr<FilterTopology> display;
    int displayType = -1;
    double displaySampleRate = -1.0;
    int displayMode = FilterModes::lowPass;
    juce::uint32 displayVersion = 0;

    JUCE_DECLARE_NON_COPYABLE (CreativeFilter)
};
