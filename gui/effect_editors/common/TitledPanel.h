#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small titled strip editors place over a group of controls: a radial wash from the owner's
    stroke colour into its panel colour, the title upper-cased and centred (10-point italic, in the
    owner's tinted text colour) and a faint line along the bottom edge.
*/
void drawTitledPanel (juce::Graphics& g, juce::Component& owner, const juce::String& title,
                      float x, float y, float w, float h);
