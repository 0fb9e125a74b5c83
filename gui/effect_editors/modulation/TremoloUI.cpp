/*
 * Builds the tremolo's sliders and LFO graph and places them around the graph, whose bounds also
 * set the position and width of the strip below it.
 */
#include "gui/effect_editors/modulation/TremoloUI.h"

#include "effects/processors/modulation/TremoloProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"
#include "gui/effect_editors/modulation/LfoGraph.h"

TremoloUI::TremoloUI (TremoloProcessor& p)
    : processor (p)
{
    addParameterSliders (*this, processor, sliders);
    // Must come before setSize, which runs resized at once, and that dereferences the graph.
    waveGraph = makeLfoGraph (processor.lfo);
    addAndMakeVisible (*waveGraph);
    setWantsKeyboardFocus (false);
    setTooltip ("Tremolo\nA Tremolo creates a subtle audio doubling effect.  We use stereo spreading and feedback to heighten the effect.");
    setSize (450, 200);
}

void TremoloUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    // At width 450 both bars are 200 wide, from 20 to 220 and from 250 to 450.
    placeSlider (sliders, TremoloProcessor::skewIndex, { 20, 0, w / 2 - 25, 20 });
    placeSlider (sliders, TremoloProcessor::mixIndex, { w / 2 + 25, 0, w / 2 - 25, 20 });
    placeSlider (sliders, TremoloProcessor::depthIndex, { 0, 25, 20, h - 45 });

    const auto b = 20;
    // At 450 x 200 the graph is 425 x 155 and ends at 180, leaving 20 pixels for the rate strip.
    waveGraph->setBounds (b, 25, w - b - 5, h - 45);
    placeSlider (sliders, TremoloProcessor::freqIndex, { b, waveGraph->getBottom(), waveGraph->getWidth(), 20 });
}

juce::Component* createTremoloPanel (TremoloProcessor& processor)
{
    return new TremoloUI (processor);
}
