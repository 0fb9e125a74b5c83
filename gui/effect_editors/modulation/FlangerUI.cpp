/*
 * Binds the flanger's parameters to sliders, a wave graph and a goniometer, and places them by
 * hand. The constructor adds the children first and sets the size last, because setSize runs
 * resized at once. The layout runs from left to right: the knob row and the goniometer take their
 * places from the edges of the wave graph.
 */
#include "gui/effect_editors/modulation/FlangerUI.h"

#include "effects/processors/modulation/FlangerProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"

using Flanger = FlangerProcessor;

// The graphs take their sources from p, since the processor reference is declared after them and
// is not bound yet.
FlangerUI::FlangerUI (FlangerProcessor& p)
    : waveGraph (p.lfo.generator),
      goniometer (p.inNode.getMeterQueue (0), p.inNode.getMeterQueue (1)),
      processor (p)
{
    addParameterSliders (*this, processor, sliders);

    const auto n = processor.params.size();
    // An index at or past the parameter count gives nullptr for that axis instead of a read past
    // the end.
    waveGraph.setParameters (n > Flanger::freqIndex ? processor.params[Flanger::freqIndex] : nullptr,
                             n > Flanger::depthIndex ? processor.params[Flanger::depthIndex] : nullptr);
    waveGraph.liveQueue = processor.lfo.displayQueue;

    // Without the spread parameter only X is linked, and only with the feedback parameter.
    goniometer.setParameters (n > Flanger::feedbackIndex ? processor.params[Flanger::feedbackIndex] : nullptr,
                              n > Flanger::spreadIndex ? processor.params[Flanger::spreadIndex] : nullptr);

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
    placeSlider (sliders, Flanger::freqIndex, { 15, waveGraph.getBottom(), waveGraph.getWidth(), 15 });
    placeSlider (sliders, Flanger::depthIndex, { waveGraph.getX() - 15, 0, 15, waveGraph.getHeight() });

    // At 500 x 200 the graph is 230 x 110, so b is 129 and x is the smaller of 60 and 71: four 60
    // pixel knobs from 15 to 255.
    const auto b = waveGraph.getBottom() + 15 + 4;
    // The row of knobs reaches the spread fader (10 pixels right of the graph): "Tone Depth" fits.
    const auto x = juce::jmin ((float) (waveGraph.getRight() + 10 - 15) / 4.0f, (float) (h - b));
    const int row[] { Flanger::mixIndex, Flanger::warpIndex, Flanger::toneIndex, Flanger::toneDepthIndex };

    for (int k = 0; k < 4; ++k)
        placeSlider (sliders, row[k], { (int) (15.0f + (float) k * x), b, (int) x, (int) x });

    // A gap of 10 pixels, then 15 for the spread strip.
    const auto d = waveGraph.getRight() + 25;
    goniometer.setBounds (d, 0, w - d, h - 15);
    placeSlider (sliders, Flanger::spreadIndex, { goniometer.getX() - 15, 0, 15, h - 15 });
    placeSlider (sliders, Flanger::feedbackIndex, { d, goniometer.getBottom(), goniometer.getWidth(), 15 });
}

juce::Component* createFlangerPanel (FlangerProcessor& processor)
{
    return new FlangerUI (processor);
}
