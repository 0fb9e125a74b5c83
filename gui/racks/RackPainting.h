#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Painters the racks share. */
namespace RackPainting
{
    /** An effect panel's card: a rounded fill of c with a two-way gradient rim turned by x. */
    void paintEffectPanelBackground (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour c);
}
