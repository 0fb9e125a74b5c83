/*
 * Lays an LFO graph over four knobs and draws two short marks on top, one fixed in the middle and
 * one that moves left from there as the wrapped delay grows.
 */
#include "gui/effect_editors/modulation/ChorusUI.h"

#include "effects/processors/modulation/ChorusProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"
#include "gui/effect_editors/modulation/LfoGraph.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

ChorusUI::ChorusUI (ChorusProcessor& p)
    : processor (p)
{
    addParameterSliders (*this, processor, sliders);
    waveGraph = makeLfoGraph (processor.lfo);
    addAndMakeVisible (*waveGraph);
    // resized dereferences waveGraph, so the graph must exist before this call.
    setSize (450, 200);
}

int ChorusUI::delayMarkX (float delay, int ringLength, int w) noexcept
{
    if (ringLength <= 0 || ! std::isfinite (delay))
        return w / 2;

    // A negative delay counts back from the ring's end. With ringLength = 1000 and w = 450, a
    // delay of 0 lands at 225, 125 at 112 and 250 at 0.
    const auto d = juce::negativeAwareModulo ((juce::int64) delay, (juce::int64) ringLength);
    return (int) ((0.5 - (double) d / ((double) ringLength * 0.5)) * w);
}

void ChorusUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    waveGraph->setBounds (0, 0, w, h / 2);

    const auto x = w / 4;

    for (int k = 0; k < 4; ++k)
        placeSlider (sliders, k, { k * x, (int) (h / 2 + 4), x, (int) (h / 2 - 8) });
}

// The graph covers the top half, so marks drawn in paint would lie beneath it.
void ChorusUI::paintOverChildren (juce::Graphics& g)
{
    const auto w = getWidth();
    g.setColour (StyleSheet::fixedColour (*this, StyleSheet::whiteColourId));
    g.drawVerticalLine (w / 2, 0.0f, 40.0f);
    g.setColour (StyleSheet::fixedColour (*this, StyleSheet::chorusDelayColourId));
    g.drawVerticalLine (delayMarkX (processor.getDisplayDelay(), processor.getDisplayRingLength(), w), 0.0f, 40.0f);
}

juce::Component* createChorusPanel (ChorusProcessor& processor)
{
    return new ChorusUI (processor);
}
