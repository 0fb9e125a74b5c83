/*
 * Joins a filter graph with one slider per parameter. The constructor builds the sliders, then the
 * graph with its circuit list, and sets the size only after that, since sizing runs resized, which
 * needs them all to exist. A change message from the processor becomes an async update that renews
 * the knob tooltips. In a small panel the sliders are hidden and the graph takes all the room.
 */
#include "gui/effect_editors/eq/FlowFilterUI.h"

#include "effects/processors/eq/FlowFilterProcessor.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/look/StyleSheet.h"

// Display order with the combo box ids, which are the processor's topology number plus one because
// a juce::ComboBox keeps id 0 for no selection. Topology 13 is thus id 14, Clean.
const std::vector<std::pair<const char*, int>>& FlowFilterUI::getTopologyItems()
{
    static const std::vector<std::pair<const char*, int>> items {
        { "Clean", 14 }, { "Analog", 2 }, { "Warm", 3 }, { "Harsh", 8 }, { "Morph", 19 }, { "Metamorph", 15 },
        { "Metallic", 11 }, { "Mirror", 17 }, { "Vintage Ladder", 12 }, { "Fat Ladder", 13 },
        { "Harmonic", 9 }, { "Formant", 16 } };
    return items;
}

FlowFilterUI::FlowFilterUI (FlowFilterProcessor& p) : processor (p)
{
    setName ("filter control");
    getProperties().set ("miniview", true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);

    for (int i = 0; i < processor.params.size(); ++i)
        addAndMakeVisible (sliders.add (new TW_Slider (processor.params[i])));

    graph = std::make_unique<FilterGraph> (&processor);
    addAndMakeVisible (*graph);
    graph->modeSelector.setVisible (true);
    graph->modeSelector.toFront (false);
    graph->fadeSelectors = true;
    graph->changeListenerCallback (nullptr);
    graph->setParameters (processor.params[FlowFilterProcessor::freqIndex], processor.params[FlowFilterProcessor::resIndex]);

    // The panel's own circuit order. Clearing without a message: the selection is set again below,
    // and the graph ignores a circuit that is already chosen anyway.
    graph->topologySelector.clear (juce::dontSendNotification);

    for (const auto& item : getTopologyItems())
        graph->topologySelector.addItem (item.first, item.second);

    for (int k = 0; k < FlowFilterProcessor::numKnobs; ++k)
        if (auto* s = sliders[FlowFilterProcessor::firstKnobIndex + k])
            s->followParamName = true;

    graph->topologySelector.setSelectedId (processor.getTopology() + 1, juce::dontSendNotification);
    processor.addChangeListener (this);
    setSize (720, 400);
    // Called directly so the tooltips are set at once, without waiting for a change message.
    handleAsyncUpdate();
}

FlowFilterUI::~FlowFilterUI()
{
    // Without this the processor would go on calling a deleted panel.
    processor.removeChangeListener (this);
}

void FlowFilterUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Messages that arrive before the update runs fall together into one.
    triggerAsyncUpdate();
}

void FlowFilterUI::handleAsyncUpdate()
{
    for (int k = 0; k < FlowFilterProcessor::numKnobs; ++k)
    {
        const auto help = processor.filter.getParameterInfo (k).getHelp();

        if (help.isNotEmpty())
            if (auto* s = sliders[FlowFilterProcessor::firstKnobIndex + k])
                s->setTooltip (help);
    }
}

void FlowFilterUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Either side being short is enough: 720 by 399 is compact.
    const auto compact = w < 700 || h < 400;

    if (compact)
    {
        for (auto* s : sliders)
            s->setVisible (false);

        graph->setBounds (getLocalBounds());
        graph->toFront (false);
        return;
    }

    for (auto* s : sliders)
        s->setVisible (true);

    // At a height of 400, s is 90, so the knobs start at y 4, 102, 200 and so on.
    const auto s = (float) (h - 40) / 4.0f;
    const auto S = (int) s;
    const auto first = FlowFilterProcessor::firstKnobIndex;

    for (int k = 0; k < FlowFilterProcessor::numKnobs; ++k)
        sliders[first + k]->setBounds (4, (int) (4.0f + (float) k * (s + 8.0f)), S, S);

    // Read only after the loop has placed the first knob. At 720 by 400 x is 96, the graph ends at
    // 692 and the mix slider spans 696 to 716.
    const auto x = sliders[first]->getRight() + 2;
    graph->setBounds (x, 0, w - x - 28, h);
    sliders[FlowFilterProcessor::mixIndex]->setBounds (w - 24, 0, 20, graph->getHeight());
}

void FlowFilterUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

juce::Component* createFlowFilterPanel (FlowFilterProcessor& processor)
{
    return new FlowFilterUI (processor);
}

// The bare graph, without the panel's circuit order or its sliders.
juce::Component* createFlowFilterGraph (FlowFilterProcessor& processor)
{
    return new FilterGraph (&processor);
}
