/*
 * Builds one knob for each of the processor's parameters, in parameter order, and shares the
 * panel's lower half equally among them under the graph.
 */
#include "gui/effect_editors/dynamics/EnvFollowerUI.h"

#include "effects/processors/dynamics/EnvFollowerProcessor.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/look/StyleSheet.h"

EnvFollowerUI::EnvFollowerUI (EnvFollowerProcessor& p) : graph (p), processor (p)
{
    for (int i = 0; i < processor.params.size(); ++i)
        addAndMakeVisible (knobs.add (new TW_Slider (processor.params[i])));

    addAndMakeVisible (graph);
}

EnvFollowerUI::~EnvFollowerUI()
{
    removeChildComponent (&graph);
}

void EnvFollowerUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    graph.setBounds (0, 0, w, h / 2);

    // An empty list would make the division below a division by zero.
    if (knobs.isEmpty())
        return;

    // Whole pixels: 500 across three knobs gives 166 each, with 2 left over at the right.
    const auto a = w / knobs.size();

    for (int i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds (i * a, h / 2, a, h / 2);
}

void EnvFollowerUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

juce::Component* createEnvelopeFollowerPanel (EnvFollowerProcessor& processor)
{
    auto* panel = new EnvFollowerUI (processor);
    panel->setSize (500, 300);
    return panel;
}
