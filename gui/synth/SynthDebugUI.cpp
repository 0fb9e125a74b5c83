/*
 * Fills its whole area with the background colour, as an opaque component must, and draws nothing
 * else.
 */
#include "gui/synth/SynthDebugUI.h"

#include "gui/look/StyleSheet.h"

SynthDebugUI::SynthDebugUI (MorvelAP* p)
    : processor (p)
{
    setOpaque (true);
    startTimer (2000);
    setSize (800, 500);
}

void SynthDebugUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}
