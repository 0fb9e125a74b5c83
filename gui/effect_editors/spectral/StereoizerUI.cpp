/*
 * Builds the widener's panel by laying one row of parameter knobs over a goniometer fed from the
 * processor's two scope queues. The constructor makes both before setSize(), because that call
 * runs resized(), which dereferences the goniometer.
 */
#include "gui/effect_editors/spectral/StereoizerUI.h"

#include "effects/processors/spectral/StereoizerProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"
#include "gui/look/StyleSheet.h"

StereoizerUI::StereoizerUI (StereoizerProcessor& p)
    : processor (p)
{
    addParameterSliders (*this, processor, sliders);
    goniometer = std::make_unique<Goniometer> (processor.scopeQueues[0], processor.scopeQueues[1]);
    addAndMakeVisible (*goniometer);
    setSize (400, 300);
}

juce::Rectangle<int> StereoizerUI::sliderBounds (int i, int n, int w, int h) noexcept
{
    const auto available = juce::jmax (w - 20, 0);
    const auto slot = n > 0 ? available / n : 0;
    const auto v = juce::jmax (h - 20, 0);
    // The top takes at most 150 pixels. For slider 1 of 4 on 400 x 300, slot is 95 and v is 280,
    // giving x 109, y 164, 87 x 122.
    const auto m = juce::jmin (v, 150);
    return { 14 + i * slot, m + 14, juce::jmax (slot - 8, 0), juce::jmax (v - m - 8, 0) };
}

void StereoizerUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

void StereoizerUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    goniometer->setBounds (4, 4, juce::jmax (0, w - 8), juce::jmax (0, h - 8));
    goniometer->toBack();

    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds (sliderBounds (i, sliders.size(), w, h));
}

juce::Component* createStereoizerPanel (StereoizerProcessor& processor)
{
    return new StereoizerUI (processor);
}
