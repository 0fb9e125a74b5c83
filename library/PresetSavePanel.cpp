/*
 * Takes the loaded preset's name once, at construction, and paints it centred at the top. Without
 * a processor the name is empty.
 */
#include "library/PresetSavePanel.h"

#include "framework/processor/InternalPlugin.h"

PresetSavePanel::PresetSavePanel (InternalPlugin* processor)
    : presetName (processor != nullptr ? processor->getLoadedPresetName() : juce::String())
{
    setSize (400, 300);
}

void PresetSavePanel::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::textColourId));
    g.drawText (presetName, getLocalBounds().reduced (10), juce::Justification::centredTop, true);
}
