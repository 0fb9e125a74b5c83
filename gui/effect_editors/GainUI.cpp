/*
 * Builds a panel with a knob per parameter, though only the first is ever given bounds.
 */
#include "gui/effect_editors/GainUI.h"

#include "framework/processor/GainProcessor.h"
#include "framework/processor/ProcessorPanels.h"

GainUI::GainUI (GainProcessor& p)
    : processor (p)
{
    // One knob per parameter the processor gave the framework, bound by index.
    for (int i = 0; i < processor.getParameters().size(); ++i)
        addAndMakeVisible (sliders.add (new TW_Slider (processor.params[i])));

    // Comes last because setSize calls resized(), which needs the knobs.
    setSize (150, 150);
}

void GainUI::resized()
{
    // OwnedArray returns null for an index out of range, so a processor without parameters is
    // harmless here.
    if (auto* first = sliders[0])
    {
        first->setVisible (true);
        first->setBounds (getWidth() / 2 - 30, getHeight() / 2 - 30, 60, 60);
    }
}

juce::Component* createGainPanel (GainProcessor& processor)
{
    return new GainUI (processor);
}
