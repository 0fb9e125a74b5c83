#pragma once

#include "framework/modulation/AutoMod.h"

#include <atomic>
#include <cstdint>
#include <vector>

/** The envelope source (type 3): attack, decay, sustain and release, each ramp bent by its slope.

    In a modulation list it follows the gate of each state it renders (a voice's note, or the
    processor's input level). Effects that gate their audio use one directly through noteOn,
    noteOff, advance and applyToBuffer, on the source's own current state.

    Output is 0..1. Stages: 0 idle, 1 attack, 2 decay, 3 sustain, 4 release.

    Threads: process, advance, applyToBuffer, noteOn and noteOff run on the audio thread. The stage
    lengths and the sustain level are atomics that the audio thread derives every block from the
    parameters' values and the tempo; the parameters' units (milliseconds, measures, dB, percent)
    are read on the editing threads only (parametersChanged) and kept as atomics as well.
*/
class ADSRMod : public AutoMod,
                public juce::ChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ADSRMod>;

    enum Stage { idle = 0, attackStage = 1, decayStage = 2, sustainStage = 3, releaseStage = 4 };

    /** Shortest and longest stage length in milliseconds. */
    static constexpr float minStageMs = 0.1f, maxStageMs = 10000.0f;

    ADSRMod();
    ~ADSRMod() override;

    //==============================================================================
    void start (ModState* state, bool hardReset) override;
    void retrigger (bool hardReset) override;
    void process (ModState& state) override;
    /** The stage lengths and the sustain level are derived from the parameters once per block,
        at its first voice.
    */
    void processVoice (ModState& state, std::uint64_t block) override;
    void loadState (juce::ValueTree tree) override;
    void saveState (juce::ValueTree tree) override;
    void prepare (double newSampleRate) override           { AutoMod::prepare (newSampleRate); setSampleRate ((int) newSampleRate); }

    //==============================================================================
    /** Starts the attack of state (or of the current state). A hard reset starts from 0;
        otherwise the attack continues from the level the state has now.
    */
    void noteOn (bool hardReset, ModState* state = nullptr);

    /** Releases the current state from its level, or (without tail-off) silences it at once. */
    void noteOff (bool tailOff);

    /** Moves the current state n samples on and returns its level; 0 and no change when idle. */
    float advance (int n);

    /** Multiplies every channel of the buffer by the envelope, sample by sample, and shows the
        block's last level once. An idle envelope clears the buffer. Any channel count.
    */
    void applyToBuffer (juce::AudioBuffer<float>& buffer);

    void setSampleRate (int rate);
    bool isActive() const noexcept;

    //==============================================================================
    /** Derives the stage lengths and the sustain level from the parameters and the tempo.
        Real-time safe.
    */
    void updateStageTimes() noexcept;

    /** updateStageTimes for the blocks of the audio thread that renders this source: nothing to
        do while the parameters, their units and the transport are those of its last derivation
        and no other thread derived since.
    */
    void updateStageTimesIfChanged() noexcept;

    /** Editing thread: re-reads the parameters' units, then updateStageTimes and a change message. */
    void parametersChanged();

    /** The envelope's level for a state at its stage and time. */
    float getLevel (const ModState& state) const noexcept;

    /** The time in the current stage at which the stage's curve reaches the state's last output,
        so a retriggered attack or a release continues without a jump.
    */
    float findTimeForLevel (const ModState& state) const noexcept;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    std::atomic<float> attackMs { 1000.0f }, decayMs { 1000.0f }, releaseMs { 1000.0f };
    std::atomic<float> sustainLevel { 0.5f };
    std::atomic<float> lastInputLevel { 0.0f };
    std::atomic<float> triggerLevel { 0.5f };
    std::atomic<bool> gateEnabled { true };
    std::atomic<float> sampleRate { 44100.0f };
    std::atomic<bool> hasDecay { true };
    std::atomic<float> outputLevel { 0.0f };

    /** The current state's stage and time in it (ms), written by the audio thread whenever it
        shows a value; editors read them to place the position marker.
    */
    std::atomic<int> displayStage { idle };
    std::atomic<float> displayTime { 0.0f };

    MidiParam* attack = nullptr;
    MidiParam* decay = nullptr;
    MidiParam* sustain = nullptr;
    MidiParam* release = nullptr;
    MidiParam* attackSlope = nullptr;
    MidiParam* decaySlope = nullptr;
    MidiParam* releaseSlope = nullptr;

private:
    enum class Units { milliseconds, measures, decibels, percent, other };

    static Units unitsOf (const MidiParam& p);
    void refreshUnits();
    float stageLength (float v, Units units, double secondsPerMeasure, float current) const noexcept;

    /** What the stage lengths and the sustain level are derived from. */
    struct StageInputs
    {
        float attack = 0.0f, decay = 0.0f, release = 0.0f, sustain = 0.0f;
        double secondsPerMeasure = 0.0;
        Units attackUnits = Units::other, decayUnits = Units::other, releaseUnits = Units::other,
              sustainUnits = Units::other;

        bool operator== (const StageInputs&) const = default;
    };

    StageInputs readStageInputs() const noexcept;
    void deriveStageTimes (const StageInputs&) noexcept;

    /** The envelope's lengths, sustain and slopes, read once per block for the per-sample loop. */
    struct Shape
    {
        float attack, decay, release, sustain, attackSlope, decaySlope, releaseSlope;
        bool hasDecay;

        float level (const ModState& s) const noexcept;
    };

    Shape currentShape() const noexcept;

    float attackCurve (float u) const noexcept;
    float releaseCurve (float u, float fromLevel) const noexcept;

    /** Moves a state's time on by ms and makes at most one stage change (the per-sample rule). */
    /** Moves on to the next stage when the time has run past the current one; true when it did
        and another stage may follow at once. Ending the release (or idling) ends the state.
    */
    static bool finishStage (ModState& s, const Shape& shape) noexcept;
    static void stepOnce (ModState& s, float ms, const Shape& shape) noexcept;
    /** Moves a state's time on by ms and makes every stage change that applies. */
    static void stepAll (ModState& s, float ms, const Shape& shape) noexcept;

    /** process after the stage lengths are derived: the state's block. block: the voices'
        block (0 for none), see processVoice.
    */
    void renderState (ModState& s, std::uint64_t block = 0);

    /** renderState's block of n samples of an active state in a stage other than the sustain.
        Out of line: a held note's blocks (on the sustain) do not pay for its frame.
    */
    [[gnu::noinline]] void renderMovingStages (ModState& s, int n, float msPerSample, std::uint64_t block);

    /** Everything a block of the stages (renderStages) is worked out from, bit for bit: where the
        state is (after its gate was read), the block's length, the sample length and the shape.
        Voices struck together reach their blocks in the same place.
    */
    struct StagesRun
    {
        int stage = idle;
        std::uint32_t timeBits = 0, releaseLevelBits = 0;
        int numSamples = 0;
        std::uint32_t msPerSampleBits = 0;
        std::uint32_t attackBits = 0, decayBits = 0, releaseBits = 0, sustainBits = 0,
                      attackSlopeBits = 0, decaySlopeBits = 0, releaseSlopeBits = 0;
        bool hasDecay = false;

        bool operator== (const StagesRun&) const = default;
    };

    static StagesRun stagesRunOf (const ModState& s, int numSamples, float msPerSample, const Shape& shape) noexcept;

    /** Where the last voice's stages run left its state, and its samples: a voice of the same
        block (RenderCaches on) whose run is the same takes them instead of working them out.
    */
    struct StagesResult
    {
        int stage = idle;
        float time = 0.0f;
        bool active = false;
    };

    StagesRun lastVoiceRun;
    StagesResult lastVoiceResult;
    std::uint64_t lastVoiceBlock = 0;       // the voices' block of lastVoiceRun (0: none kept)
    std::uint64_t lastVoiceRunNumber = 0;   // the number of lastVoiceSamples, new at every run kept (see ModState::markSharedRun)
    std::vector<float> lastVoiceSamples;    // maxBlockSize, sized at construction

    /** Shows the stage and time of s when it is the current state. */
    void showPosition (const ModState& s) noexcept;

    /** advance without showing the value (applyToBuffer shows one value per block). */
    float advanceQuietly (ModState& s, int n, const Shape& shape) const noexcept;

    std::atomic<Units> attackUnits { Units::milliseconds }, decayUnits { Units::milliseconds },
                       releaseUnits { Units::milliseconds }, sustainUnits { Units::percent };

    ModState::Ptr ownState;

    // Bumped by every updateStageTimes, on any thread. The rendering audio thread's last
    // derivation (its inputs and the count it saw) is its own.
    std::atomic<juce::uint32> derivations { 0 };
    StageInputs renderedInputs;
    juce::uint32 renderedDerivation = 0;
    bool renderedInputsValid = false;
    std::uint64_t derivedForBlock = 0;      // the voices' block whose first voice derived them (0: none)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSRMod)
};
