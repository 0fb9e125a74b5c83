#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/glitch/ChanceSequenceUI.h"

class GaterProcessor;

/** The chance gate's panel, 450 x 200: its step probabilities over the upper half and the
    envelope's "Attack" and "Release" as two square knobs below.
*/
class GaterMachineUI : public ColorShiftingComponent,
                       public juce::SettableTooltipClient
{
public:
    explicit GaterMachineUI (GaterProcessor& processor);

    void resized() override;

    ChanceSequenceUI chance;
    juce::OwnedArray<TW_Slider> sliders;

private:
    GaterProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GaterMachineUI)
};
