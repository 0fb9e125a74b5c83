#pragma once

#include "framework/processor/ProcessorPanels.h"
#include "effects/processors/glitch/ChanceSequence.h"
#include "framework/modulation/ADSRMod.h"
#include "framework/processor/InternalPlugin.h"

/** The chance gate: a tempo-synced random gate.

    The shared transport's position is cut into sixteenth-note steps, sixteen to a cycle (four
    quarter notes, whatever the time signature). When a block starts in another step than the
    block before, one random draw against that step's probability decides: a win opens the gate
    (the envelope starts again from 0 and the step becomes the current one), a loss closes it (the
    envelope releases). One decision per block at most, from the position at the block's start;
    a stopped transport takes none. A negative position (pre-roll) counts as a step of
    probability 0. Without a position the position reads as 0.

    The envelope (attack straight to sustain) sets the normalised "Volume" of gateNode, the strip
    the whole block passes through, so a closed gate rests at the bottom of the strip's range
    (-80 dB), not at silence. "Mix" is held at 100 %.

    Threads: processInternal on the audio thread (allocates nothing). The step editor writes the
    probabilities and reads the current step from the message thread (atomics in `sequence`);
    the random source is the audio thread's alone.
*/
class GaterProcessor final : public InternalPlugin
{
public:
    GaterProcessor();
    ~GaterProcessor() override;

    static constexpr int typeId = 32;

    /** Sixteenths per quarter note. */
    static constexpr int stepsPerQuarter = 4;

    enum ParameterIndex { attackIndex, releaseIndex, numParameters };

    //==============================================================================
    const juce::String getName() const override              { return "Chance Gate"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree state) override;
    void saveExtraState (juce::ValueTree state) override;

    juce::Component* createProcessorUI() override            { return createGaterPanel (*this); }

    /** The step (-15 .. 15, negative before position 0) of a position in quarter notes; a position
        that is not finite gives step 0.
    */
    static int stepAt (double ppq) noexcept;

    //==============================================================================
    AudioNode gateNode { "" };
    ChanceSequence sequence { juce::Colours::darkblue, juce::Colours::orange };
    ADSRMod::Ptr envelope { new ADSRMod() };

private:
    double readPosition() const;
    void decide (int step) noexcept;

    /** The transport position at the last block's start, in quarter notes. */
    double lastPpq = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GaterProcessor)
};
