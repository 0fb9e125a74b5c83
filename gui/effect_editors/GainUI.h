#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/look/ColorShiftingComponent.h"

class GainProcessor;

/** The gain processor's panel: 150 x 150 with one knob in the centre. */
class GainUI : public ColorShiftingComponent
{
public:
    explicit GainUI (GainProcessor& processor);

    void resized() override;
    void paint (juce::Graphics&) override                   {}

    juce::OwnedArray<TW_Slider> sliders;

private:
    GainProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainUI)
};
