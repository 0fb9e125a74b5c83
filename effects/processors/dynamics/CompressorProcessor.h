#pragma once

#include "core/dsp/LockFreeQueue.h"
#include "effects/processors/eq/TesselEQAP.h"
#include "framework/processor/EmbeddedProcessors.h"
#include "framework/processor/LevelDetector.h"

#include <array>
#include <atomic>
#include <vector>

/** The compressor: look-ahead delay, external sidechain, stereo link, mid/side operation with
    selectable detector routing, a parametric EQ in the detector path, four gain-computer modes
    (compress or expand, down or up) with a quadratic soft knee, automatic release and automatic
    make-up gain, and an audition switch that outputs the detector signal.

    The detector measures each detector channel over a 1 ms sliding window (RMS or peak, once per
    16-sample chunk), follows it with a one-pole attack/release envelope and turns the envelope in
    dB into a per-sample gain (see CompressorDetection.cpp). The audio is read back from a
    look-ahead ring "Lookahead" ms late, which is also the reported latency.

    Also embedded by other processors, which drive it through the same processor operations.

    Threads:
    - processInternal: audio thread; nothing allocates after prepare. Host blocks longer than the
      prepared block are processed in chunks of the prepared size.
    - The editor writes compressorMode, useMidSideMode, midCompBy, sideCompBy, audition and
      historyRate (atomics) and reads the queues, one consumer per queue.
    - getGainReductionDb: any thread (reads parameters only).
*/
class CompressorProcessor : public InternalPlugin
{
public:
    CompressorProcessor();
    ~CompressorProcessor() override;

    static constexpr int typeId = 40;
    static constexpr int chunkLength = 16;
    static constexpr float kneeWidthDb = 24.0f;
    static constexpr float silenceDb = -100.0f;
    static constexpr double maxLookaheadMs = 10.0;

    enum ParameterIndex
    {
        enableIndex, mixIndex, preGainIndex, thresholdIndex, ratioIndex, attackIndex, releaseIndex,
        kneeIndex, lookaheadIndex, postGainIndex, autoMakeupIndex, sidechainIndex, midSideModeIndex,
        stereoLinkIndex, autoReleaseIndex, usePeakIndex, softClipIndex, saturationIndex,
        tanhSaturationIndex, enableEQIndex
    };

    /** Gain-computer modes; any other value leaves the gain at unity. */
    enum Mode { compressDown, compressUp, expandDown, expandUp };

    /** Which detector curve compresses the mid or side signal in mid/side operation. */
    enum CompressBy { byMid, bySide, byNone };

    //==============================================================================
    const juce::String getName() const override              { return "Compressor"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;

    /** The compressor's panel (history, response and input views). */
    juce::Component* createProcessorUI() override;

    //==============================================================================
    /** The static gain computer: the reduction in dB (positive cuts, negative boosts) for a level
        x at threshold T and ratio r. W is the knee's half-width (0: hard knee); lo and hi are the
        hard curve's outputs at T - W and T + W.
    */
    float computeGainReduction (float x, float T, float r, float W, float lo, float hi) const noexcept;

    /** The static curve at the present parameters for an input given as a linear gain. */
    float getGainReductionDb (float inputGain) const noexcept;

    /** Fills gainCurves[0..1] for the detector's samples. Audio thread. */
    void computeGainCurves (const juce::AudioBuffer<float>& detector) noexcept;

    void setCompressorMode (int mode) noexcept               { compressorMode = mode; }

    /** The release time last computed by the automatic release, in ms (0 before any). */
    float getAutoReleaseMs() const noexcept                  { return autoReleaseMs; }

    /** The look-ahead delay in samples at the prepared rate: what the audio is delayed by and the
        latency reported. Any thread (reads the parameter only).
    */
    int getLookaheadSamples() const noexcept                 { return latencyForRate (currentRate); }

    const float* getGainCurve (int channel) const noexcept   { return gainCurves[(size_t) channel].data(); }
    int getLookaheadRingLength() const noexcept              { return lookaheadRing.getNumSamples(); }

    //==============================================================================
    TesselEQAP detectorEq { TesselEQAP::Role::embedded };

    LockFreeQueue::Ptr inputHistoryQueue { new LockFreeQueue() }, outputHistoryQueue { new LockFreeQueue() },
                       inputLevelQueue { new LockFreeQueue() }, outputLevelQueue { new LockFreeQueue() },
                       gainHistoryQueue { new LockFreeQueue() };

    std::atomic<float> historyRate { 100.0f };
    std::atomic<bool> audition { false }, useMidSideMode { false };
    std::atomic<int> compressorMode { compressDown }, midCompBy { byMid }, sideCompBy { byNone };

protected:
    void parameterValueChanged (int parameterIndex, float newValue) override;

private:
    struct Knee { float width = 0.0f, lo = 0.0f, hi = 0.0f; };
    Knee kneeSetUp (float threshold, float ratio) const noexcept;

    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool playing) noexcept;
    void fillDetector (const juce::AudioBuffer<float>& buffer, int source, int n) noexcept;
    void readLookahead (juce::AudioBuffer<float>& buffer, int n) noexcept;
    void applyGains (juce::AudioBuffer<float>& buffer, int n) noexcept;
    void updateMeters (const juce::AudioBuffer<float>& buffer, int n, bool playing) noexcept;
    void applyMakeup (juce::AudioBuffer<float>& buffer, int n) noexcept;
    void historyStep (float gain, bool playing) noexcept;
    int latencyForRate (double rate) const noexcept;
    bool isTransportPlaying() const noexcept;

    double currentRate = 0.0;
    int maxBlock = 0;

    juce::AudioBuffer<float> lookaheadRing { 2, 441 };
    int ringWritePos = 0;
    juce::AudioBuffer<float> detectorBuffer, delayedInput, midSideBuffer;

    std::array<LevelDetector, 2> detectorWindows;
    std::array<float, 2> envelope {};
    std::array<std::vector<float>, 2> gainCurves;
    float autoReleaseCoefficient = 0.0f, autoReleaseMs = 0.0f;
    float gainDisplay = 0.0f;
    int detectorTickCounter = 0;

    LevelDetector inputDisplayWindow, outputDisplayWindow;
    int meterTickCounter = 0;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeupSmoother;
    float inputRms = 0.0f;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &detectorEq } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorProcessor)
};
