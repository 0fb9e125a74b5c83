#pragma once

#include "gui/look/ColorShiftingComponent.h"

/** A small titled panel that floats over an editor: it comes to the front with keyboard focus on
    a press and follows mouse drags anywhere over its parent. Base of the curve dynamics' knob
    and morph panels.

    Threads: message thread only.
*/
class VorlaneFloatingPanel : public ColorShiftingComponent
{
public:
    explicit VorlaneFloatingPanel (const juce::String& title);
    ~VorlaneFloatingPanel() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    static constexpr int titleHeight = 17;

private:
    juce::String title;
    juce::ComponentDragger dragger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlaneFloatingPanel)
};
