#pragma once

#include "gui/look/ColorShiftingComponent.h"

#include <functional>

/** A small floating panel with "Color", "Saturation" and "Brightness" sliders that re-seed the
    process's colour scheme as they move. Saturation is kept within 0.1..0.66. The panel deletes
    itself within 100 ms of losing the keyboard focus (or at shutdown).

    Threads: message thread only.
*/
class ColorShifter : public ColorShiftingComponent,
                     private juce::Slider::Listener,
                     private juce::Timer,
                     public juce::DeletedAtShutdown
{
public:
    explicit ColorShifter (juce::Colour seed);
    ~ColorShifter() override;

    /** Builds the seed from the three sliders and re-seeds the scheme. */
    void applyColour();

    /** One tick of the closing check: deletes the panel when it and its children lost the focus. */
    void checkFocus();

    juce::Colour getColour() const noexcept                 { return colour; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override       { applyColour(); }

    juce::Slider hueSlider, saturationSlider, brightnessSlider;

    /** Told every seed the panel applies (the editor that opened it keeps it). */
    std::function<void (juce::Colour)> onApply;

private:
    void sliderValueChanged (juce::Slider*) override        { applyColour(); }
    void timerCallback() override                          { checkFocus(); }

    juce::Colour colour { juce::Colours::black };
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShifter)
};
