#pragma once

#include "gui/look/ColorShiftingComponent.h"

class InternalPlugin;

/** Minimal stand-in for the preset browser page the content library provides: lists the
    processor's preset names; a click loads one. Constructed on the processor as the browser is.

    Threads: message thread.
*/
class PresetBrowserStandIn : public ColorShiftingComponent,
                             private juce::ListBoxModel
{
public:
    explicit PresetBrowserStandIn (InternalPlugin* processor);

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

private:
    int getNumRows() override                                  { return names.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    InternalPlugin* processor;
    juce::StringArray names;
    juce::ListBox list { "presets", this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserStandIn)
};
