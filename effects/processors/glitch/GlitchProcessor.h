#pragma once

#include "framework/processor/ProcessorPanels.h"
#include "core/dsp/LockFreeQueue.h"
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "effects/processors/glitch/ChanceSequence.h"
#include "framework/modulation/ADSRMod.h"
#include "framework/processor/CurrentProcessorScope.h"
#include "framework/processor/EmbeddedProcessors.h"
#include "framework/processor/InternalPlugin.h"

#include <atomic>

/** The glitch machine: tempo-synced repeats of the audio recorded over the last two bars.

    While the transport plays, the input is recorded into a two-bar ring. The bar is divided into
    16 steps counted from the start of playback; at each step the step's probability decides
    whether a glitch starts: a segment of "Length" bars at the step's position (one bar earlier
    when the write head is inside it) is replayed "Repeats" times, each pass "Decay" dB quieter,
    possibly backwards ("Reverse Chance") or pitched ("Pitch Chance", "Pitch Shift", gliding back
    by "Pitch Ramp"), with a fade from -100 dB at the segment's edges. The glitched signal passes
    through an embedded flow filter (band-pass at construction; its parameters are shared as
    "Filter ...", its permanent LFO lives in this processor's modulator list), is gated by an
    ADSR envelope that opens at each triggered step and is summed with the dry signal; both
    have channel strips of their own.

    The ring is allocated in prepare for two of the longest bars (maxBarSeconds); a tempo change
    only changes its logical length. A tempo of 0 or below counts as 120 BPM and a bar is at least
    minBarSamples long, so steps are never empty.

    Threads: prepare on the preparing thread; processInternal on the audio thread (allocates
    nothing; it runs the filter through the filter's own processing frame). The filter's state
    travels inside this processor's extra state and is applied by the filter's load/save thread.
    The editor (message thread) edits `sequence` (atomics), reads getBarPhase and drains
    displayQueue, which receives about 1000 recorded samples per bar.
*/
class GlitchProcessor final : public InternalPlugin
{
public:
    GlitchProcessor();
    ~GlitchProcessor() override;

    static constexpr int typeId = 11;

    /** The longest bar the ring holds (30 BPM in 4/4); longer bars are cut to it. */
    static constexpr double maxBarSeconds = 8.0;

    /** The shortest bar: 16 steps of at least one sample. */
    static constexpr int minBarSamples = 16;

    enum ParameterIndex
    {
        enabledIndex, dryIndex, wetIndex, lengthIndex, repeatsIndex, decayIndex, panIndex,
        reverseChanceIndex, pitchChanceIndex, pitchShiftIndex, pitchRampIndex,
        firstFilterIndex,
        filterFreqIndex = firstFilterIndex + FlowFilterProcessor::freqIndex,
        filterLFOFreqIndex = firstFilterIndex + FlowFilterProcessor::lfoFreqIndex,
        adsrAttackIndex = firstFilterIndex + FlowFilterProcessor::numParameters,
        adsrDecayIndex, adsrSustainIndex, adsrReleaseIndex
    };

    const juce::String getName() const override              { return "Glitch Machine"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree state) override;
    void saveExtraState (juce::ValueTree state) override;
    double getTailLengthSeconds() const override;

    juce::Component* createProcessorUI() override            { return createGlitchPanel (*this); }

    /** The play position within a bar (0 .. 1), for the editor. Any thread. */
    float getBarPhase() const noexcept                       { return barPhase.load (std::memory_order_relaxed); }

    /** The ring's logical length: two bars. */
    int getRingLength() const noexcept                       { return ringLength; }

    /** The bar length the last block used (S), in samples. */
    int getSamplesPerBar() const noexcept                    { return samplesPerBar; }

    int getCaptureWritePosition() const noexcept             { return captureWritePos; }

    /** For the editor (any thread): the capture's write position and the replayed segment's
        ends (samples in the ring), and the ring length, as the last block left them.
    */
    int getDisplayWritePosition() const noexcept             { return displayWritePos.load (std::memory_order_relaxed); }
    int getDisplaySegmentStart() const noexcept              { return displaySegmentStart.load (std::memory_order_relaxed); }
    int getDisplaySegmentEnd() const noexcept                { return displaySegmentEnd.load (std::memory_order_relaxed); }
    int getDisplayRingLength() const noexcept                { return displayRingLength.load (std::memory_order_relaxed); }
    int getDisplaySamplesPerBar() const noexcept             { return displaySamplesPerBar.load (std::memory_order_relaxed); }

    /** Values displayQueue receives per bar. */
    static constexpr int displayPointsPerBar = 1000;

    //==============================================================================
private:
    CurrentProcessorScope currentProcessorScope { this };

public:
    /** The filter of the glitched signal. */
    FlowFilterProcessor filter;

    ChanceSequence sequence { juce::Colours::darkblue, juce::Colours::orange };

    /** Recorded input (channel 0), about 1000 values per bar, for the editor's view of the ring. */
    LockFreeQueue::Ptr displayQueue { new LockFreeQueue() };

    AudioNode dryNode { "" }, wetNode { "" };
    ADSRMod::Ptr envelope { new ADSRMod() };

private:
    void createFilterShares();
    void setStoredRanges();
    void record (const juce::AudioBuffer<float>& block, bool playing);
    void updateStep();
    void trigger (int step);
    bool writeHeadInside() const noexcept;
    void renderGlitch (int n);
    float readRing (int channel, double position) const noexcept;
    int lengthSamples() const noexcept;
    void setSegmentEnd (float rate) noexcept;

    //==============================================================================
    int repeatStart = 0, repeatEnd = 0, repeatCount = 0;
    juce::Random random;

    juce::AudioBuffer<float> glitchBuffer;
    int captureWritePos = 0;
    juce::AudioBuffer<float> captureRing;
    int ringLength = 0, samplesPerBar = 88200, displayCounter = 0;
    std::atomic<int> segmentSamples { 0 };

    double playPos = 0.0;
    int lastStep = 0;
    float playRate = 1.0f, targetRate = 1.0f, decayGain = 1.0f;

    double sampleRate = 44100.0;
    int maxBlock = 0;
    std::atomic<float> barPhase { 0.0f };
    std::atomic<int> displayWritePos { 0 }, displaySegmentStart { 0 }, displaySegmentEnd { 0 };
    std::atomic<int> displayRingLength { 0 }, displaySamplesPerBar { 88200 };

    void publishDisplayPositions() noexcept;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &filter } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchProcessor)
};
