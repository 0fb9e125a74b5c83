#pragma once

#include "gui/controls/TW_Slider.h"

/** The keyboard's mod wheel: a TW_Slider on its parameter, painted as a wheel with a thumb; its
    name label is hidden.

    Threads: message thread.
*/
class ModWheel : public TW_Slider
{
public:
    ModWheel (const juce::String& name, MidiParam* parameter);

    void paint (juce::Graphics&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModWheel)
};
