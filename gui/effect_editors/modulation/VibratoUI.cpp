/*
 * Connects the vibrato's LFO to a wave graph in the upper half and spreads five sliders evenly
 * over the lower half.
 */
#include "gui/effect_editors/modulation/VibratoUI.h"

#include "effects/processors/modulation/VibratoProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"

VibratoUI::VibratoUI (VibratoProcessor& p)
    : processor (p)
{
    addParameterSliders (*this, processor, sliders);
    waveGraph = std::make_unique<WaveGeneratorGraph> (processor.lfo.generator);
    waveGraph->setParameters (processor.params[VibratoProcessor::freqIndex], processor.params[VibratoProcessor::depthIndex]);
    waveGraph->liveQueue = processor.lfo.displayQueue;
    addAndMakeVisible (*waveGraph);
    setWantsKeyboardFocus (false);
    // Last, because it runs resized at once, which needs the graph and the sliders.
    setSize (450, 200);
}

void VibratoUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    waveGraph->setBounds (0, 0, w, h / 2);

    const auto x = w / 5;
    // The order on screen from left to right, independent of the parameters' index order.
    const int order[] { VibratoProcessor::mixIndex, VibratoProcessor::freqIndex, VibratoProcessor::delayIndex,
                        VibratoProcessor::depthIndex, VibratoProcessor::skewIndex };

    // At 450 x 200 each knob gets a cell of 90 x 92 at y 104, which leaves 4 pixels free above and
    // below.
    for (int k = 0; k < 5; ++k)
        placeSlider (sliders, order[k], { k * x, (int) (h / 2 + 4), x, (int) (h / 2 - 8) });
}

juce::Component* createVibratoPanel (VibratoProcessor& processor)
{
    return new VibratoUI (processor);
}
