#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The shared fill of waveform and curve pictures: the area between a path and a baseline y0 in
    a gradient that fades out at the baseline, then the path stroked in a radial gradient. Draws
    nothing on a component under 20 x 10 pixels or for a path without extent. Colours come from
    the component (colour 10034).
*/
void fillGraphPath (juce::Component& component, juce::Graphics& g, const juce::Path& path, float baseline);
