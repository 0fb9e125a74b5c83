#pragma once

#include "framework/processor/InternalPlugin.h"

/** The product's main processor.

    For now a stereo instrument that passes its input through the block frame: it takes MIDI,
    shows "Mix" and "Enabled" to the host, and keeps its effect chain in its extra state.
*/
class MorvelAP final : public InternalPlugin
{
public:
    MorvelAP();

    static constexpr int typeId = 34;

    const juce::String getName() const override              { return "Morvel"; }
    bool supportsMPE() const override                        { return true; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToProcess (double, int) override             {}
    void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createProcessorUI() override;

    void saveExtraState (juce::ValueTree tree) override;
    void loadExtraState (juce::ValueTree tree) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelAP)
};
