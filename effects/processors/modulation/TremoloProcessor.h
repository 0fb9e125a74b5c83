#pragma once

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "effects/processors/modulation/EmbeddedLFO.h"

/** The tremolo ("Tremolo", type 37): the input's level moved by its LFO. With d = "Depth" (the
    LFO's amplitude) and the wave w in -1..1, the gain is 1 - d x (1 - w) / 2: unity at the
    wave's crest, 1 - d at its trough, never negative.

    It runs whatever the enable switch says (the frame's mix decides what is heard). A
    one-channel block is written on channel 0 only.

    Threads: parameters on the message thread; processInternal on the audio thread, never
    allocating.
*/
class TremoloProcessor final : public InternalPlugin
{
public:
    TremoloProcessor();
    ~TremoloProcessor() override;

    static constexpr int typeId = 37;

    enum ParameterIndex { mixIndex, depthIndex, freqIndex, skewIndex };

    //==============================================================================
    const juce::String getName() const override              { return "Tremolo"; }
    void prepareToProcess (double sampleRate, int blockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree tree) override       { lfo.loadState (tree); }
    void saveExtraState (juce::ValueTree tree) override       { lfo.saveState (tree); }

    juce::Component* createProcessorUI() override            { return createTremoloPanel (*this); }

    //==============================================================================
    EmbeddedLFO lfo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloProcessor)
};
