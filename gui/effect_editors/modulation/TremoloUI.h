#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/graphs/WaveGeneratorGraph.h"

class TremoloProcessor;

/** The tremolo panel, 450 x 200: the LFO's wave between a "Depth" strip on the left and a "Freq"
    strip below, with "Skew" and "Mix" as bars along the top.
*/
class TremoloUI : public ColorShiftingComponent,
                  public juce::SettableTooltipClient
{
public:
    explicit TremoloUI (TremoloProcessor& processor);

    void resized() override;

    juce::OwnedArray<TW_Slider> sliders;
    std::unique_ptr<WaveGeneratorGraph> waveGraph;

private:
    TremoloProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloUI)
};
