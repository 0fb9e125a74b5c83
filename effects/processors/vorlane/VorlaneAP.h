#pragma once

#include "core/dsp/BandSplitSection.h"
#include "core/dsp/LockFreeQueue.h"
#include "core/dsp/SimpleLimiter.h"
#include "effects/processors/analysis/FFTProcessor.h"
#include "framework/modulation/Curve.h"
#include "framework/processor/EmbeddedProcessors.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/processor/SlidingWindowStats.h"

#include <array>
#include <atomic>
#include <vector>

//==============================================================================
/** The curve dynamics effect: cuts one band out of the signal between two Linkwitz-Riley
    crossovers, follows the band's level per channel and gives it the gain that a drawn
    input/output transfer curve asks for (two banks, A and B, blended by "Morph"), then adds the
    rest of the spectrum back (unless bandOnly), applies make-up or post gain and limits.

    Each curve is sampled into a 1000-entry table of output levels whenever it changes; the audio
    thread only interpolates in the tables.

    Threads:
    - prepareToProcess, processInternal: audio thread; no allocation once prepared (a block longer
      than the prepared size is processed in pieces).
    - rebuildTransferTable: whichever thread changed the curve (editor, load thread), serialised by
      the curve's lock. Each bank's table has three buffers: the rebuild fills one that is
      neither published nor pinned by the audio thread's block and publishes it with an atomic
      index, so it never waits.
    - setEditedBank, bandOnly, historyRate: any thread (atomics). The history queues have one
      consumer each (the level-history and curve views read them on the message thread).
    - loadExtraState / saveExtraState: the load/save thread, under each curve's lock.
*/
class VorlaneAP : public InternalPlugin
{
public:
    VorlaneAP();
    ~VorlaneAP() override;

    static constexpr int typeId = 19;
    static constexpr int tableLength = 1000;
    static constexpr float floorDb = -60.0f;
    static constexpr int maxStoredPoints = Curve::maxPoints;

    enum ParameterIndex
    {
        enabledIndex, mixIndex, preGainIndex, loCrossoverIndex, hiCrossoverIndex, morphIndex,
        driveIndex, attackIndex, releaseIndex, smoothIndex, postGainIndex, autoMakeupIndex,
        autoReleaseIndex, usePeakIndex
    };

    //==============================================================================
    const juce::String getName() const override              { return "Vorlane"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;

    /** The curve dynamics' panel (curve over the level history, band strip, floating panels). */
    juce::Component* createProcessorUI() override;

    //==============================================================================
    /** Re-samples bank 0 (A) or 1 (B) into its transfer table, under the curve's lock. A curve
        without points leaves the table as it is.
    */
    void rebuildTransferTable (int bank);

    /** The gain in dB that the transfer curves give a linear level, blended from bank A (morph 0)
        to bank B (morph 1) in dB. Levels are read within -60 .. 0 dB.
    */
    float lookupGainDb (float level, float morph) const noexcept;

    /** Runs the detectors and envelopes over a block of the band and fills bandGains. Audio thread. */
    void computeBandGains (juce::AudioBuffer<float>& band) noexcept;

    /** The per-sample linear gains of the last block, for channel 0 or 1. */
    const float* getBandGains (int channel) const noexcept   { return bandGains[(size_t) channel].data(); }

    /** Chooses the bank being edited (state property "bankB"); that bank sounds while the morph
        switch is off.
    */
    void setEditedBank (bool isBankB);
    bool isBankBEdited() const noexcept                      { return bankB.load (std::memory_order_relaxed); }

    /** The morph switch (state property "morphEnabled"): while on, "Morph" blends the banks (its
        hold flag is set); while off, the edited bank sounds. Any thread reads the mirror.
    */
    void setMorphEnabled (bool shouldMorph);
    bool isMorphEnabled() const noexcept                     { return morphEnabled.load (std::memory_order_relaxed); }

    float getOutputGain() const noexcept                     { return outputGain.getCurrentValue(); }
    float getLatestTransferDb() const noexcept               { return latestTransferDb.load (std::memory_order_relaxed); }

    //==============================================================================
    FFTProcessor fftTap;
    SimpleLimiter limiter;
    std::array<Curve, 2> curves;

    LockFreeQueue::Ptr inputHistory, outputHistory, gainHistory, inputLevels, outputLevels;

    /** Mutes everything outside the band; written by the editor's switch. */
    std::atomic<bool> bandOnly { false };

    /** History steps per two seconds (the editor's zoom, 20 .. 2000). */
    std::atomic<float> historyRate { 600.0f };

    /** Stored and restored only. */
    bool useMidSideMode = false;
    int midCompBy = 0, sideCompBy = 2;

    /** Reference path for measurements: recompute the crossover coefficients at every sample
        even when the crossovers stand still (the output is the same to the bit).
    */
    bool recomputeCrossoversEverySample = false;

private:
    using Table = std::array<float, tableLength>;

    void processPiece (juce::AudioBuffer<float>& buffer) noexcept;
    void applyGainParameter (juce::AudioBuffer<float>& buffer, juce::SmoothedValue<float>& smoother, int index) noexcept;
    void splitBand (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    void updateCrossoverCoefficients (float lo, float hi) noexcept;
    void pushHistory (const juce::AudioBuffer<float>& output, int numChannels) noexcept;
    void updateOutputGain (const juce::AudioBuffer<float>& output, int numChannels) noexcept;
    float currentMorph() const noexcept;
    bool transportIsPlaying() const noexcept;
    void loadCurve (const juce::ValueTree& tree, int bank, const juce::String& suffix);
    void saveCurve (juce::ValueTree tree, int bank, const juce::String& suffix) const;
    void addDefaultPoints (int bank);

    float lookupGainDb (float level, float morph, std::array<int, 2> tableIndex) const noexcept;
    float getHistoryRate() const noexcept                    { return juce::jlimit (20.0f, 2000.0f, historyRate.load (std::memory_order_relaxed)); }

    static float dbToGain (float dB) noexcept                { return dB <= -100.0f ? 0.0f : std::pow (10.0f, 0.05f * dB); }
    static float gainToDb (float gain) noexcept              { return gain <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (gain)); }

    //==============================================================================
    juce::AudioBuffer<float> restBuffer, dryBuffer, bandBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> loCrossover, hiCrossover;
    std::array<BandSplitSection, 6> splitSections;
    bool coefficientsValid = false;

    static constexpr int tableBuffers = 3;
    std::array<std::array<Table, tableBuffers>, 2> transferTables {};   // [bank][buffer]
    std::array<std::atomic<int>, 2> activeTable { 0, 0 };      // the buffer readers use, per bank
    std::array<std::atomic<int>, 2> tableInUse { -1, -1 };     // the buffer the audio thread reads this block

    int historyCounter = 0, transferCounter = 0;
    SlidingWindowStats inputWindow, outputWindow;
    std::array<SlidingWindowStats, 2> bandDetectors { SlidingWindowStats (0), SlidingWindowStats (0) };
    std::atomic<float> latestTransferDb { 0.0f };
    std::array<float, 2> smoothedGain {}, inputRms {};
    std::array<double, 2> envelope {};      // double: a float envelope stalls short of a steady level
    std::array<std::vector<float>, 2> bandGains;

    juce::SmoothedValue<float> preGain, driveGain, outputGain;
    std::atomic<bool> bankB { false }, morphEnabled { false };
    double rate = 44100.0;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &fftTap } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlaneAP)
};
