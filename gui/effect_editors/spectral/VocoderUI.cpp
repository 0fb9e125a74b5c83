/*
 * Shows three parameter sliders in a fixed row; they are created before setSize(), whose resized()
 * call places them by index, and the caller owns the returned panel.
 */
#include "gui/effect_editors/spectral/VocoderUI.h"

#include "effects/processors/spectral/Vocoder.h"
#include "gui/effect_editors/common/ParameterSliders.h"

VocoderUI::VocoderUI (Vocoder& p)
    : processor (p)
{
    addParameterSliders (*this, processor, sliders);
    setSize (600, 250);
}

void VocoderUI::resized()
{
    const int xs[] { 10, 120, 240 };

    for (int i = 0; i < 3; ++i)
        placeSlider (sliders, i, { xs[i], 10, 80, 80 });
}

juce::Component* createVocoderPanel (Vocoder& processor)
{
    return new VocoderUI (processor);
}
