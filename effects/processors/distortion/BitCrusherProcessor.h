#pragma once

#include "framework/processor/ProcessorPanels.h"
#include "core/dsp/LockFreeQueue.h"
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "effects/processors/spectral/StereoizerProcessor.h"
#include "framework/modulation/WaveGenMod.h"
#include "framework/processor/EmbeddedProcessors.h"

#include <array>

/** The bit crusher ("BitCrusher", type 17): per block the signal is truncated toward zero to a
    multiple of 2^-"Bits", held in groups of "Rate Reduction" samples (groups restart with every
    block), given Gaussian noise at "Noise" dB that an embedded flow filter colours (and that
    follows the crushed left channel in "Noise Mode"), and finally narrowed (mid/side, "Spread"
    below 100 %) or widened (an embedded stereo widener, above 100 %). One output sample in ten
    goes to two display queues.

    Parameters 7..17 are the flow filter's, named "Filter " + their names; the bit crusher's own
    LFO (a permanent modulator with one link, to "Filter Freq") takes over 14..17 ("Filter LFO
    Freq" .. "Filter LFO Phase" drive that LFO's rate, amount, skew and phase). States saved
    before that arrangement are migrated when they load.

    A one-channel block is crushed on channel 0 and spread as a mono signal.

    Threads: parameters, state and the LFO set-up on the message and loading threads;
    processInternal on the audio thread, where it never allocates (every buffer is sized in
    prepare for the largest block) and writes the widener's controls to their value objects
    without notifying anyone.
*/
class BitCrusherProcessor final : public InternalPlugin
{
public:
    BitCrusherProcessor();
    ~BitCrusherProcessor() override;

    static constexpr int typeId = 17;
    static constexpr int displayQueueSize = 1000;
    static constexpr int displayDecimation = 10;

    enum ParameterIndex
    {
        enableIndex, mixIndex, noiseIndex, bitsIndex, rateReductionIndex, noiseModeIndex, spreadIndex,
        firstFilterIndex, filterFreqIndex = firstFilterIndex + FlowFilterProcessor::freqIndex,
        filterModeIndex = firstFilterIndex + FlowFilterProcessor::modeIndex,
        lfoFreqIndex = firstFilterIndex + FlowFilterProcessor::lfoFreqIndex,
        lfoAmpIndex, lfoSkewIndex, lfoPhaseIndex, numParameters
    };

    //==============================================================================
    const juce::String getName() const override              { return "BitCrusher"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;

    juce::Component* createProcessorUI() override            { return createBitCrusherPanel (*this); }

    /** The editor opens in its own colour scheme (seeded teal toward violet). */
    juce::AudioProcessorEditor* createEditor() override;

    /** The modulator that sweeps the filter (modulator 0 of a new processor). */
    WaveGenMod::Ptr getLFO() const                           { return lfo; }

    //==============================================================================
    FlowFilterProcessor filter;
    StereoizerProcessor stereoizer;

    /** Decimated output: 0 left, 1 right. */
    std::array<LockFreeQueue::Ptr, 2> displayQueues { new LockFreeQueue(), new LockFreeQueue() };

private:
    void attachLFO();
    void migrateOlderState (juce::ValueTree tree);
    void crush (int channels, int n, float bits, int hold) noexcept;
    void addNoise (int n, float noiseGain, bool followSignal) noexcept;
    void spread (int channels, int n) noexcept;
    void feedDisplays (int n) noexcept;

    juce::AudioBuffer<float> noiseBuffer { 2, 512 }, crushBuffer { 2, 512 };
    juce::HeapBlock<float> gaussianScratch;
    int capacity = 0, displayPhase = 0;
    // The noise starts from the same seed at every prepare, so an offline render plays the same
    // noise every time, whenever and on whatever machine it runs.
    static constexpr juce::int64 noiseSeed = 0x6b3c5a17;
    juce::Random random { noiseSeed };
    juce::MidiBuffer filterMidi;
    WaveGenMod::Ptr lfo;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &filter, &stereoizer } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitCrusherProcessor)
};
