#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;

/** The "Save Preset" page of the top bar's save button. So far only its place: a 400 x 300 page
    with the processor's loaded preset name.
*/
class PresetSavePanel : public juce::Component
{
public:
    explicit PresetSavePanel (InternalPlugin* processor);

    void paint (juce::Graphics&) override;

private:
    juce::String presetName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSavePanel)
};
