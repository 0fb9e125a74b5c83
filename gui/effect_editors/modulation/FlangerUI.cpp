#include "gui/effect_editors/modulation/FlangerUI.h"

#include "effects/processors/modulation/FlangerProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"

FlangerUI::FlangerUI (FlangerProcessor& p)
    : waveGraph (p.lfo.processor.generator),
      goniometer (p.inNode.getMeterQueue (0), p.inNode.getMeterQueue (1)),
      processor (p)
{
    addParameterSliders (*this, processor, sliders);

    const auto n = processor.params.size();
    waveGraph.setParameters (n > 3 ? processor.params[3] : nullptr, n > 1 ? processor.params[1] : nullptr);
    waveGraph.liveQueue = processor.lfo.processor.displayQueue;

    // With fewer than eight parameters only X is linked, and only with at least three.
    goniometer.setParameters (n >= 3 ? processor.params[2] : nullptr, n >= 8 ? processor.params[7] : nullptr);

    addAndMakeVisible (waveGraph);
    addAndMakeVisible (goniometer);
    setWantsKeyboardFocus (false);
    setTooltip ("Flanger\nA flanger creates a subtle audio doubling effect. We use stereo spreading and feedback to heighten the effect.");
    setSize (500, 200);
}

void FlangerUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    waveGraph.setBounds (15, 0, w / 2 - 20, (int) (h * 0.55));
    placeSlider (sliders, 3, { 15, waveGraph.getBottom(), waveGraph.getWidth(), 15 });
    placeSlider (sliders, 1, { waveGraph.getX() - 15, 0, 15, waveGraph.getHeight() });

    const auto b = waveGraph.getBottom() + 15 + 4;
    const auto x = juce::jmin ((float) waveGraph.getWidth() / 4.0f, (float) (h - b));
    const int row[] { 0, 4, 5, 6 };

    for (int k = 0; k < 4; ++k)
        placeSlider (sliders, row[k], { (int) (15.0f + (float) k * x), b, (int) x, (int) x });

    const auto d = waveGraph.getRight() + 25;
    goniometer.setBounds (d, 0, w - d, h - 15);
    placeSlider (sliders, 7, { goniometer.getX() - 15, 0, 15, h - 15 });
    placeSlider (sliders, 2, { d, goniometer.getBottom(), goniometer.getWidth(), 15 });
}

juce::Component* createFlangerPanel (FlangerProcessor& processor)
{
    return new FlangerUI (processor);
}
