#pragma once

#include "framework/modulation/AutoMod.h"

/** A knob source (type 5): its output is its own "Meta" parameter (-100..100 %) divided by 100.

    "Meta" takes block modulation, so other sources can turn the knob in turn: what they send it
    reaches its value at the end of the block and the knob's output from the next block on. The
    knob renders whether or not it is enabled. "Meta" is not one of the processor's parameters,
    so hosts do not see it; its value is saved with the source.
*/
class MetaMod : public AutoMod,
                public juce::ChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MetaMod>;

    MetaMod();

    void process (ModState& state) override;
    void loadState (juce::ValueTree tree) override;
    void saveState (juce::ValueTree tree) override;
    juce::Component* createEditor() override           { return nullptr; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    MidiParam* meta = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetaMod)
};
