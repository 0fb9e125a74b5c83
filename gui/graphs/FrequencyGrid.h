#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The grid of the frequency-response graphs: lines and labels at 50 Hz .. 15 kHz placed on the
    Mel scale of 20 Hz .. 20 kHz (normToX maps a 0..1 position to x), and every 6 dB from -24 dB up
    to topDb on a bottomDb .. topDb scale. Lines and labels in the text colour, faint.
*/
void drawFrequencyGrid (juce::Graphics& g, float width, float height, const std::function<float (float)>& normToX,
                        float bottomDb, float topDb, juce::Colour text);
