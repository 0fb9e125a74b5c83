#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/reverb/IR_Histogram.h"
#include "gui/look/ColorShiftingComponent.h"

class ConvolutionProcessor;

/** The convolution panel, 300 x 120: the "Mix" knob, a "load" button that opens an impulse file
    (asynchronous chooser; the processor reads the file through its own safe load path) and the
    strip that names the loaded impulse.

    Threads: message thread only.
*/
class FIRImpulseFilterUI : public ColorShiftingComponent
{
public:
    explicit FIRImpulseFilterUI (ConvolutionProcessor& processor);
    ~FIRImpulseFilterUI() override;

    void resized() override;

    /** Loads a chosen file (nothing for an empty result). Returns whether the processor took it. */
    bool loadChosenFile (const juce::File& file);

    juce::OwnedArray<TW_Slider> sliders;
    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageFitted };
    IR_Histogram histogram;

private:
    void openChooser();

    ConvolutionProcessor& processor;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FIRImpulseFilterUI)
};
