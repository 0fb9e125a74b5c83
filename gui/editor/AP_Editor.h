#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The editor window of a processor: for now the processor's own panel, filling the window. */
class AP_Editor : public juce::AudioProcessorEditor
{
public:
    AP_Editor (juce::Component* processorPanel, juce::AudioPluginInstance* processorToEdit);
    ~AP_Editor() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::Component* getProcessorPanel() const noexcept      { return panel.get(); }

private:
    std::unique_ptr<juce::Component> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
