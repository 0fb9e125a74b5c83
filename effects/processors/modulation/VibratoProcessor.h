#pragma once

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "core/dsp/SweptDelay.h"
#include "effects/processors/modulation/EmbeddedLFO.h"

/** The vibrato ("Vibrato", type 38): the input read back from a two-second ring at a delay that
    its LFO sweeps between 0 and twice "Depth" x "Delay", which bends the pitch. The output is
    fully wet; the frame's "Mix" blends it with the input.

    While the processor is disabled the block passes unchanged and neither the ring nor the LFO
    moves. A one-channel block is processed and written on channel 0 only.

    Threads: parameters on the message thread; processInternal on the audio thread, where it
    reads the parameters' atomic values once per block and allocates nothing.
*/
class VibratoProcessor final : public InternalPlugin
{
public:
    VibratoProcessor();
    ~VibratoProcessor() override;

    static constexpr int typeId = 38;

    enum ParameterIndex { mixIndex, delayIndex, depthIndex, freqIndex, skewIndex };

    //==============================================================================
    const juce::String getName() const override              { return "Vibrato"; }
    void prepareToProcess (double sampleRate, int blockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;

    juce::Component* createProcessorUI() override            { return createVibratoPanel (*this); }

    //==============================================================================
    EmbeddedLFO lfo;
    const SweptDelay& getDelay() const noexcept              { return delay; }

private:
    SweptDelay delay;
    juce::AudioBuffer<float> workBuffer { 2, 512 };
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibratoProcessor)
};
