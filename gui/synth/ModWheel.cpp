/*
 * Paints a slider's normalised value as a thumb on a vertical track, reading the live parameter at
 * each paint.
 */
#include "gui/synth/ModWheel.h"

#include "gui/look/StyleSheet.h"

ModWheel::ModWheel (const juce::String&, MidiParam* parameter)
    : TW_Slider (parameter)
{
    // Nothing behind an opaque component is painted, so paint() has to fill its whole area first.
    setOpaque (true);
    showLabel = false;
    getLabel().setVisible (false);

    // The wheel draws its value only, never the modulation the slider's timer looks for.
    stopTimer();
}

void ModWheel::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto* p = getLiveParam();
    const auto v = p != nullptr ? p->getNormalisedValue() : 0.0f;
    // The centre stays 12 px inside both ends: at height 124 a value of 0.25 gives 100 * 0.75 + 12
    // = 87.
    const auto y = (h - 24.0f) * (1.0f - v) + 12.0f;

    g.setColour (findColour (StyleSheet::trackBackgroundColourId));
    g.fillAll();

    const juce::Rectangle<float> thumb (2.0f, y - 10.0f, w - 4.0f, 20.0f);
    g.setColour (findColour (StyleSheet::backgroundColourId));
    g.fillRect (thumb);
    g.setColour (findColour (StyleSheet::surfaceColourId));
    g.drawRect (thumb, 1.0f);

    g.setColour (findColour (StyleSheet::strokeColourId));
    g.drawRect (getLocalBounds().toFloat(), 2.0f);
}
