#pragma once

#include "framework/processor/ProcessorPanels.h"
#include "core/realtime/SeqLockValue.h"
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "framework/modulation/WaveGenMod.h"
#include "framework/processor/CurrentProcessorScope.h"
#include "framework/processor/EmbeddedProcessors.h"

#include <atomic>
#include <cstdint>

/** The algorithmic reverb ("Reverb", type 10): JUCE's comb and all-pass reverb, fully wet, then an
    embedded flow filter whose cutoff the reverb's own LFO sweeps, then a pre-delay of up to 200 ms;
    the result is added at half level to the dry signal in the block, and the frame's "Mix" blends
    that with its dry copy (the processor mixes when nested).

    Parameters: "Mix" (the frame's), "PreDelay" (ms), "Size", "Damping", "Width" (%) and "Freeze",
    then 6..16, the flow filter's parameters named "Filter " + their names. "Filter Slope" (11) and
    "Filter Mode" (12) drive the filter's slope and mode; the four "Filter LFO ..." shares (13..16)
    drive the reverb's LFO (a permanent modulator linked to "Filter Freq"): its rate ("LFO F"),
    amount ("LFO %"), skew and phase. The LFO keeps its controls in the modulation state and the
    filter its own in the filter's state, so states of the older layout (the LFO's controls under
    the names of 11..14) load as they were meant.

    The core always runs fully wet (its own dry part 0, wet 1) with the room size, damping and width
    of the knobs and the freeze mode of "Freeze" (frozen from 0.5 on), tuned for the prepared rate.

    Threads: parameters, state and the LFO set-up on the message and loading threads. A change of
    Size, Damping, Width or Freeze (on any thread, the audio thread included) publishes a new copy
    of the core's parameters without waiting; the audio thread takes the pending copy at its next
    block and applies it to the core itself. processInternal never allocates: every buffer is
    sized in prepare, and longer blocks are processed in pieces.
*/
class ReverbProcessor final : public InternalPlugin
{
public:
    ReverbProcessor();
    ~ReverbProcessor() override;

    static constexpr int typeId = 10;
    static constexpr float maxPreDelayMs = 200.0f;
    static constexpr double preDelayRingSeconds = 0.5;
    static constexpr float wetLevel = 0.5f;

    enum ParameterIndex
    {
        mixIndex, preDelayIndex, sizeIndex, dampingIndex, widthIndex, freezeIndex,
        firstFilterIndex,
        filterFreqIndex = firstFilterIndex + FlowFilterProcessor::freqIndex,
        filterResIndex, filterDriveIndex, filterSlopeIndex, filterModeIndex,
        lfoFreqIndex, lfoAmpIndex, lfoSkewIndex, lfoPhaseIndex, numParameters
    };

    //==============================================================================
    const juce::String getName() const override              { return "Reverb"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;

    juce::Component* createProcessorUI() override            { return createReverbPanel (*this); }

    //==============================================================================
    /** The core's parameters the knobs ask for now: fully wet, with Size, Damping and Width as
        shares of 0..1 and "Freeze" as the freeze mode. Any thread.
    */
    juce::Reverb::Parameters makeCoreParameters() const noexcept;

    /** The parameters the core runs with. Read it while no block runs. */
    const juce::Reverb::Parameters& getCoreParameters() const noexcept  { return reverbParameters; }

    /** The pre-delay at the prepared rate, in whole samples (a fraction counts as a whole one). */
    int getPreDelaySamples() const noexcept;

    /** The modulator that sweeps the filter's cutoff. */
    WaveGenMod::Ptr getLFO() const                           { return lfo; }

protected:
    void parameterValueChanged (int parameterIndex, float newValue) override;

private:
    CurrentProcessorScope currentProcessorScope { this };

public:
    /** The wet path's filter; its "Mix" and enable switch act inside the wet path. */
    FlowFilterProcessor filter;

private:
    void createParameters();
    void createFilterShares();
    void attachLFO (bool addSecondLink);
    void publishCoreParameters() noexcept;
    void takePendingCoreParameters() noexcept;
    void applyToCore (const juce::Reverb::Parameters& parameters) noexcept;
    void delayWet (juce::AudioBuffer<float>& wet, int delaySamples) noexcept;

    juce::Reverb reverb;
    juce::Reverb::Parameters reverbParameters;    // what the core runs with (audio thread)

    /** The copy waiting for the audio thread, and how many copies were stored (one thread stores
        at a time: one that finds another storing leaves its change to it).
    */
    SeqLockValue<juce::Reverb::Parameters> pendingParameters;
    std::atomic<std::uint32_t> storedCopies { 0 };
    std::atomic<bool> copyRequested { false }, storingCopy { false };
    std::uint32_t takenCopies = 0;                 // audio thread

    juce::AudioBuffer<float> wetBuffer, preDelayRing;
    int preDelayWritePos = 0, capacity = 0;
    double sampleRate = 44100.0;
    juce::MidiBuffer filterMidi;
    WaveGenMod::Ptr lfo;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &filter } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbProcessor)
};
