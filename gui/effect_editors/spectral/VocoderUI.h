#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/look/ColorShiftingComponent.h"

class Vocoder;

/** The pitch shifter's panel, 600 x 250: its mix and two shifts as three 80-pixel knobs. */
class VocoderUI : public ColorShiftingComponent
{
public:
    explicit VocoderUI (Vocoder& processor);

    void resized() override;

    juce::OwnedArray<TW_Slider> sliders;

private:
    Vocoder& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocoderUI)
};
