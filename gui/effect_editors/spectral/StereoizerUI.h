#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/graphs/Goniometer.h"

class StereoizerProcessor;

/** The stereo widener's panel, 400 x 300: a phase display of its output behind one row of
    knobs.
*/
class StereoizerUI : public ColorShiftingComponent
{
public:
    explicit StereoizerUI (StereoizerProcessor& processor);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The bounds of slider i of n on a w x h panel. */
    static juce::Rectangle<int> sliderBounds (int i, int n, int w, int h) noexcept;

    juce::OwnedArray<TW_Slider> sliders;
    std::unique_ptr<Goniometer> goniometer;

private:
    StereoizerProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoizerUI)
};
