#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class MySharedData;

/** The editor window of a processor: for now the processor's own panel, filling the window.
    Its paint tells the shared state that an editor is on screen (graphs wait for that).
*/
class AP_Editor : public juce::AudioProcessorEditor
{
public:
    AP_Editor (juce::Component* processorPanel, juce::AudioPluginInstance* processorToEdit);
    ~AP_Editor() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;

    juce::Component* getProcessorPanel() const noexcept      { return panel.get(); }

private:
    std::shared_ptr<MySharedData> sharedData;
    std::unique_ptr<juce::Component> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
