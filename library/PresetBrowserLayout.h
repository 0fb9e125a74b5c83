#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;

/** The preset browser of the top bar's browse button. So far only its place: a 600 x 400 page
    listing the processor's preset names.
*/
class PresetBrowserLayout : public juce::Component
{
public:
    explicit PresetBrowserLayout (InternalPlugin* processor);

    void paint (juce::Graphics&) override;

private:
    juce::StringArray names;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserLayout)
};
