#pragma once

#include "framework/parameters/MidiParam.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The product's knob, bound to a MidiParam (or to none). Style 7 is the default style.

    A minimal knob for now: it shows the parameter's host value, sets it with a gesture while
    dragged and follows changes made elsewhere.
*/
class TW_Slider : public juce::Slider,
                  private juce::ChangeListener
{
public:
    explicit TW_Slider (MidiParam* parameter = nullptr, int style = 7);
    ~TW_Slider() override;

    MidiParam* getParameter() const noexcept                 { return param.get(); }
    int getStyle() const noexcept                            { return style; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged() override;
    void startedDragging() override;
    void stoppedDragging() override;

    juce::WeakReference<MidiParam> param;
    int style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_Slider)
};
