/*
 * Builds the stutter panel and keeps its switch in step with the processor. A click writes the
 * toggle into followDynamics, while a change message runs the other way through refreshButtons.
 * The processor is held by reference and must outlive the panel.
 */
#include "gui/effect_editors/glitch/StutterUI.h"

#include "effects/processors/glitch/StutterProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"

StutterUI::StutterUI (StutterProcessor& p)
    : thruMeter (&p.thruNode, "Thru"),
      stutterMeter (&p.stutterNode, "Wet"),   // the stutters' level and volume ("Stutters" is wider than the meter)
      measureViewer (p),
      processor (p)
{
    addParameterSliders (*this, processor, sliders);

    const char* names[] { "Size", "Window", "Freq", "Move", "Position", "Fade" };

    for (int i = 0; i < 6; ++i)
        if (auto* s = sliderAt (sliders, StutterProcessor::grainLengthIndex + i))
            s->rename (names[i]);

    addAndMakeVisible (thruMeter);
    addAndMakeVisible (stutterMeter);
    addAndMakeVisible (measureViewer);
    addAndMakeVisible (dynamicsButton);

    dynamicsButton.setClickingTogglesState (true);
    dynamicsButton.onClick = [this]
    {
        processor.followDynamics.store (dynamicsButton.getToggleState());
    };

    processor.addChangeListener (this);
    refreshButtons();
    // Stays last: setSize calls resized at once, which places the sliders and children made above.
    setSize (700, 250);
}

StutterUI::~StutterUI()
{
    // The broadcaster keeps a plain pointer to the panel, so the panel has to leave its list
    // before it is gone.
    processor.removeChangeListener (this);
}

void StutterUI::refreshButtons()
{
    // With a notification this would run onClick and write the flag straight back.
    dynamicsButton.setToggleState (processor.followDynamics.load(), juce::dontSendNotification);
}

void StutterUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    measureViewer.setBounds (4, 4, w - 8 - 60, h / 2 - 8);
    stutterMeter.setBounds (w - 60, 0, 30, h * 3 / 4);
    thruMeter.setBounds (w - 30, 0, 30, h * 3 / 4);
    dynamicsButton.setBounds (4, h / 2 + 4, 100, 25);

    for (int k = 0; k < 6; ++k)
        placeSlider (sliders, StutterProcessor::grainLengthIndex + k, { 150 + 80 * k, h / 2 + 4, 80, 80 });
}

juce::Component* createStutterPanel (StutterProcessor& processor)
{
    return new StutterUI (processor);
}
