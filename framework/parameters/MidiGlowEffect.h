#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The glow that the controls draw around a parameter while it waits for a MIDI message to learn.

    A Gaussian blur of the control's image drawn in `colour`, the image itself on top, and a wash of
    the colour (at most 20 % opaque) over the whole area, so that a learning control stands out.
*/
class MidiGlowEffect : public juce::GlowEffect
{
public:
    MidiGlowEffect() = default;

    void applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha) override;

    float radius = 2.0f;
    juce::Colour colour { juce::Colours::transparentBlack };

private:
    JUCE_DECLARE_NON_COPYABLE (MidiGlowEffect)
};
