#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ConvolutionProcessor;

/** The framed strip of the convolution panel that names the loaded impulse response. The frame
    brightens while the pointer is over it and more while it has keyboard focus; nothing is drawn
    below 8 x 8 pixels. A 500 ms timer checks the loaded file and repaints only when it changed.

    Threads: message thread only.
*/
class IR_Histogram : public juce::Component,
                     private juce::Timer
{
public:
    explicit IR_Histogram (ConvolutionProcessor& processor);
    ~IR_Histogram() override;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override       { repaint(); }
    void mouseExit (const juce::MouseEvent&) override        { repaint(); }
    void focusGained (FocusChangeType) override               { repaint(); }
    void focusLost (FocusChangeType) override                 { repaint(); }

    /** The frame's top and bottom colours from colours 10020 and 10001 of a strip w wide. */
    static std::pair<juce::Colour, juce::Colour> frameColours (juce::Colour stroke, juce::Colour panel, int w,
                                                               bool mouseOver, bool focused);

private:
    void timerCallback() override;

    ConvolutionProcessor& processor;
    juce::String shownPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IR_Histogram)
};
