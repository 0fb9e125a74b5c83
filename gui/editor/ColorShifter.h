#pragma once

#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/PollTimer.h"

#include <functional>

/** A small floating panel with "Color", "Saturation" and "Brightness" sliders that re-seed the
    process's colour scheme as they move. Saturation is kept within 0.1..0.66. The panel deletes
    itself within 100 ms of losing the keyboard focus (or at shutdown).

    A panel opened from a menu may start without the focus: the menu's window had it, and the
    editor's window gives it back to the control that held it before (the menu's button) only
    when the menu has gone. Until the panel has held the focus once, it takes the focus whenever
    its window has it back, and a press of a mouse button anywhere outside it closes it (as the
    loss of the focus would). When the window hears of its focus only after the panel took it (a
    busy machine), it hands the focus to that button again: the panel takes it back, once.

    Threads: message thread only.
*/
class ColorShifter : public ColorShiftingComponent,
                     private juce::Slider::Listener,
                     private PollTimer,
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

    /** True once the panel has held the keyboard focus. */
    bool hasHeldFocus() const noexcept                      { return heldFocus; }

    juce::Slider hueSlider, saturationSlider, brightnessSlider;

    /** Told every seed the panel applies (the editor that opened it keeps it). */
    std::function<void (juce::Colour)> onApply;

private:
    void sliderValueChanged (juce::Slider*) override        { applyColour(); }
    void timerCallback() override                          { checkFocus(); }

    void close();

    /** Every press on the desktop, while the panel has not yet held the focus. */
    struct PressWatcher : public juce::MouseListener
    {
        explicit PressWatcher (ColorShifter& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent&) override;
        ColorShifter& owner;
    };

    juce::Colour colour { juce::Colours::black };
    bool closing = false, heldFocus = false, tookFocusBack = false;
    PressWatcher pressWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShifter)
};
