/*
 * Lays out the gater's chance steps over its parameter knobs, which addParameterSliders puts into
 * the sliders array.
 */
#include "gui/effect_editors/glitch/GaterMachineUI.h"

#include "effects/processors/glitch/GaterProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"

GaterMachineUI::GaterMachineUI (GaterProcessor& p)
    : chance (p.sequence), processor (p)
{
    setTooltip ("Gater Machine\nA simple Gater effect, used to stutter short portions of the audio");
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (chance);

    addParameterSliders (*this, processor, sliders);

    setSize (450, 200);
}

void GaterMachineUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    chance.setBounds (0, 0, w, h / 2);

    const auto c = h - h / 2;

    // At 450 x 200 the knobs are 100 pixel squares at x 0 and 100, y 105; jmin covers a processor
    // with fewer than two sliders.
    for (int i = 0; i < juce::jmin (2, sliders.size()); ++i)
        sliders[i]->setBounds (i * c, h / 2 + 5, c, c);
}

// Nothing here keeps the pointer, so the caller must take ownership of the panel.
juce::Component* createGaterPanel (GaterProcessor& processor)
{
    return new GaterMachineUI (processor);
}
