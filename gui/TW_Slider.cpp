/*
 * Links a slider and a parameter both ways: the parameter's change messages move the knob, and the
 * knob's own changes go out through valueChanged, with drags bracketed as gestures. The reference
 * is weak, so each use checks that the parameter still exists.
 */
#include "gui/TW_Slider.h"

TW_Slider::TW_Slider (MidiParam* parameter, int styleToUse)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      param (parameter),
      style (styleToUse)
{
    setRange (0.0, 1.0);

    if (auto* p = param.get())
    {
        setValue (p->getValue(), juce::dontSendNotification);
        p->addChangeListener (this);
    }
}

TW_Slider::~TW_Slider()
{
    if (auto* p = param.get())
        p->removeChangeListener (this);
}

void TW_Slider::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Without a notification valueChanged does not run, so the value is not sent back to the
    // parameter.
    if (auto* p = param.get())
        setValue (p->getValue(), juce::dontSendNotification);
}

void TW_Slider::valueChanged()
{
    if (auto* p = param.get())
        p->setNormalisedValue ((float) getValue(), true, 0.0f);
}

void TW_Slider::startedDragging()
{
    if (auto* p = param.get())
        p->beginGesture();
}

void TW_Slider::stoppedDragging()
{
    if (auto* p = param.get())
        p->endGesture();
}
