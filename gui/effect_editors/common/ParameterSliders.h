#pragma once

#include "framework/processor/InternalPlugin.h"
#include "gui/controls/TW_Slider.h"

/** Adds one visible TW_Slider per processor parameter, in parameter order (slider i on parameter
    i), to a panel; `count` limits how many (all when negative). Sliders a panel never sizes stay
    zero-sized and unseen.
*/
inline void addParameterSliders (juce::Component& panel, InternalPlugin& processor,
                                 juce::OwnedArray<TW_Slider>& sliders, int count = -1)
{
    const auto n = count < 0 ? processor.params.size() : juce::jmin (count, processor.params.size());

    for (int i = 0; i < n; ++i)
        panel.addAndMakeVisible (sliders.add (new TW_Slider (processor.params[i])));
}

/** The slider of parameter i, or null when the panel has none. */
inline TW_Slider* sliderAt (const juce::OwnedArray<TW_Slider>& sliders, int i)
{
    return juce::isPositiveAndBelow (i, sliders.size()) ? sliders[i] : nullptr;
}

/** Sets a slider's bounds when it exists. */
inline void placeSlider (const juce::OwnedArray<TW_Slider>& sliders, int i, juce::Rectangle<int> bounds)
{
    if (auto* s = sliderAt (sliders, i))
        s->setBounds (bounds);
}
