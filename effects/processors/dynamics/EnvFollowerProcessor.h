#pragma once

#include "core/dsp/LockFreeQueue.h"
#include "framework/modulation/ADSRMod.h"
#include "framework/processor/InternalPlugin.h"

#include <array>

/** The envelope follower: turns its input's level into a control envelope and passes the audio
    through unchanged.

    Once per block the mean of the channels' RMS levels, in dB, is compared with "Threshold": a
    level above it starts the embedded ADSR envelope from 0 when the envelope is idle or releasing,
    a level below it releases an envelope that is running; a level equal to it changes nothing.
    The envelope is then moved on by the block and its value kept in currentValue (the value of
    the block before in previousValue). A mono block reuses channel 1's last RMS.

    Created disabled; the envelope follows the input whether enabled or not.

    Threads: processInternal on the audio thread (allocates nothing). Every block pushes the level
    in dB to levelQueue and the envelope's value to envelopeQueue; the editor's graph drains them
    on the message thread, one reader per queue. The parameters are set from the editing threads.
*/
class EnvFollowerProcessor final : public InternalPlugin
{
public:
    EnvFollowerProcessor();
    ~EnvFollowerProcessor() override;

    static constexpr int typeId = 1;
    static constexpr float silenceDb = -100.0f;

    enum ParameterIndex
    {
        modeIndex, thresholdIndex, attackIndex, decayIndex, sustainIndex, releaseIndex,
        attackSlopeIndex, releaseSlopeIndex, numParameters
    };

    //==============================================================================
    const juce::String getName() const override              { return "Envelope Follower"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;

    /** The panel: level and envelope graph over a row of knobs. */
    juce::Component* createProcessorUI() override;

    /** The level in dB of a mean RMS value: 20 log10(m), never below silenceDb (silence gives it). */
    static float levelDb (float meanRms) noexcept;

    //==============================================================================
    ADSRMod::Ptr envelope { new ADSRMod() };

    /** Block RMS of channels 0 and 1. Audio thread. */
    std::array<float, 2> inputRms {};

    /** The envelope's value after the last block and after the block before (both channels alike). */
    std::array<float, 2> currentValue {}, previousValue {};

    /** Per block: the input level in dB, and the envelope's value (0 .. 1). */
    LockFreeQueue::Ptr levelQueue { new LockFreeQueue() }, envelopeQueue { new LockFreeQueue() };

private:
    void followLevel (float levelInDb) noexcept;

    double currentRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollowerProcessor)
};
