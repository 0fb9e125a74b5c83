#include "gui/editor/AP_Editor.h"

#include "framework/processor/ProcessorPanels.h"
#include "framework/state/MySharedData.h"
#include "gui/look/StyleSheet.h"

AP_Editor::AP_Editor (juce::Component* processorPanel, juce::AudioPluginInstance* processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      sharedData (MySharedData::getInstance()),
      panel (processorPanel)
{
    MySharedData::installLookAndFeel();

    const auto width = panel != nullptr && panel->getWidth() > 0 ? panel->getWidth() : 500;
    const auto height = panel != nullptr && panel->getHeight() > 0 ? panel->getHeight() : 200;

    if (panel != nullptr)
        addAndMakeVisible (*panel);

    setResizable (true, false);
    setResizeLimits (juce::jmin (width, 500), juce::jmin (height, 200), 4096, 4096);
    setSize (width, height);
}

AP_Editor::~AP_Editor() = default;

void AP_Editor::resized()
{
    if (panel != nullptr)
        panel->setBounds (getLocalBounds());
}

void AP_Editor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::backgroundColourId));
    sharedData->editorHasPainted.exchange (true);
    sharedData->editorOnScreen.exchange (true);
}

void AP_Editor::parentHierarchyChanged()
{
    if (getParentComponent() == nullptr && ! isOnDesktop())
        sharedData->editorOnScreen.exchange (false);
}

juce::AudioProcessorEditor* createEditorWindow (juce::Component* processorPanel, juce::AudioPluginInstance& processor)
{
    return new AP_Editor (processorPanel, &processor);
}
