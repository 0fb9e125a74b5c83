#pragma once

#include "framework/processor/ProcessorPanels.h"
#include "core/dsp/DelayBuffer.h"
#include "core/dsp/LockFreeQueue.h"
#include "core/dsp/VarispeedReader.h"
#include "framework/processor/InternalPlugin.h"

#include <atomic>

/** The grain stutter: loops a grain cut out of the last bar of its input.

    The input is captured into a one-bar ring indexed by the transport's bar position (the capture);
    a second ring keeps only completed half bars (the settled capture). A grain ("Grain Length" at
    "Grain Position", snapped to the "Grain Window" grid) is copied out, faded at both ends, and
    looped through a VarispeedReader at the pitch ratio of "Grain Freq" (smoothed over 10 ms). When
    the grain is replaced (its scaled length changes, or "Grain Move" walks it on at the end of a
    pass) the unplayed rest of the old grain fades out in a DelayBuffer, so the hand-off does not
    click. The input passes through the "thru" strip and the loop through the "stutter" strip; both
    are summed. With follow-dynamics on, the loop's level follows the input's (gain 0.125 .. 8).

    Every ring is allocated in prepare for the longest bar (maxBarSeconds); a tempo change only
    changes the rings' logical lengths. A tempo of 0 or below counts as 120 BPM.

    Threads: prepare on the preparing thread; processInternal on the audio thread (allocates
    nothing). Parameter callbacks may run on any thread: they only store requests (atomics) that
    the audio thread applies at its next block. The editor reads the getters and drains
    displayQueue (about 1000 input samples per bar) on the message thread, and writes
    followDynamics.
*/
class StutterProcessor final : public InternalPlugin
{
public:
    StutterProcessor();
    ~StutterProcessor() override;

    static constexpr int typeId = 52;

    /** The longest bar the rings hold (30 BPM in 4/4); longer bars are cut to it. */
    static constexpr double maxBarSeconds = 8.0;

    /** The shortest bar, in samples. */
    static constexpr int minBarSamples = 256;

    enum ParameterIndex
    {
        enabledIndex, mixIndex, grainLengthIndex, grainWindowIndex, grainFreqIndex, grainMoveIndex,
        grainPositionIndex, fadeLengthIndex, thruIndex, stuttersIndex
    };

    const juce::String getName() const override              { return "Stutter"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree state) override;
    void saveExtraState (juce::ValueTree state) override;

    juce::Component* createProcessorUI() override            { return createStutterPanel (*this); }

    //==============================================================================
    /** The grain length in samples (G): bar units times the bar, milliseconds at the rate. */
    float getGrainLengthSamples() const noexcept;

    /** The snapping grid in samples (W), derived like the grain length. */
    float getGrainWindowSamples() const noexcept;

    /** Capture samples one pass of the loop consumes: G times the pitch ratio. */
    float getScaledGrainLength() const noexcept;

    bool isEnabled() const noexcept                          { return enabledParam.getPlainValue() != 0.0f; }

    /** The pitch ratio of "Grain Freq": 2^(semitones / 12), or percent / 100 in "%" units. */
    float getPitchRatio() const noexcept;

    /** The bar length the capture follows (L), in samples. */
    int getBarLength() const noexcept                        { return barLength.load (std::memory_order_relaxed); }

    /** Audio thread (and tests between blocks): where the current grain starts in the capture. */
    int getGrainReadPosition() const noexcept                { return grainReadPos; }
    int getGrainSize() const noexcept                        { return grainLength; }

    /** For the editor (any thread): the capture's write position, the current grain's start and
        the play offset within it (samples), as the last block left them.
    */
    int getDisplayWritePosition() const noexcept             { return displayWritePos.load (std::memory_order_relaxed); }
    int getDisplayGrainStart() const noexcept                { return displayGrainStart.load (std::memory_order_relaxed); }
    float getDisplayGrainOffset() const noexcept             { return displayGrainOffset.load (std::memory_order_relaxed); }

    /** Values displayQueue receives per bar. */
    static constexpr int displayPointsPerBar = 1000;

    //==============================================================================
    /** Moves the grain start to pos (-1: the capture's write position), snapped to the window
        grid; ignored inside the current grain or for grains of 1/256 bar or less. The new
        position is used by the next captureGrain. Audio thread.
    */
    void setGrainPosition (int pos);

    /** Takes a new grain from the capture; with handOff the old grain's rest goes to the delay
        buffer. Audio thread.
    */
    void captureGrain (bool handOff);

    //==============================================================================
    /** Input samples for the editor's bar view. */
    LockFreeQueue::Ptr displayQueue { new LockFreeQueue() };

    /** The editor's "Dynamics" toggle: the loop follows the input's level. Saved with the state. */
    std::atomic<bool> followDynamics { false };

    AudioNode thruNode { "thru" }, stutterNode { "stutter" };

protected:
    void parameterValueChanged (int parameterIndex, float newValue) override;

private:
    /** A request value: no position request pending. */
    static constexpr float noPositionRequest = -2.0f;

    /** A request value: move to the capture's write position. */
    static constexpr float writePositionRequest = -1.0f;

    void processChunk (juce::AudioBuffer<float>& buffer, int start, int n);
    void applyRequests();
    void followBarLength();
    void writeCapture (const juce::AudioBuffer<float>& block);
    void pushDisplay (const float* input, int n) noexcept;
    /** Fills the loop source from the grain; the index where a new grain started, or -1. */
    int fillLoopSource (int count);
    void followInputLevel (juce::AudioBuffer<float>& wet, float inputLevel);
    float currentBarPhase() const;
    float samplesOf (const MidiParam& p) const noexcept;

    static juce::AudioBuffer<float> view (juce::AudioBuffer<float>& store, int length) noexcept;

    //==============================================================================
    VarispeedReader varispeed;
    juce::Array<float> rates;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> rateSmoother { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> levelSmoother { 1.0f };

    juce::AudioBuffer<float> grain, settledCapture, capture, loopSource, wetBuffer, inputBlock;
    int grainLength = 0, maxBlock = 0;

    int captureWritePos = 0, grainReadPos = 0;
    float grainPhase = 0.0f;
    int displayCounter = 0;

    DelayBuffer delayBuffer;

    std::atomic<int> barLength { 44100 };
    std::atomic<float> requestedPosition { noPositionRequest };
    std::atomic<bool> restartRequested { false };
    std::atomic<int> displayWritePos { 0 }, displayGrainStart { 0 };
    std::atomic<float> displayGrainOffset { 0.0f };
    double sampleRate = 44100.0;
    bool movingPosition = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterProcessor)
};
