#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/graphs/WaveGeneratorGraph.h"

class VibratoProcessor;

/** The vibrato panel, 450 x 200: the LFO's wave (X "Freq", Y "Depth") over a row of five knobs. */
class VibratoUI : public ColorShiftingComponent
{
public:
    explicit VibratoUI (VibratoProcessor& processor);

    void resized() override;

    juce::OwnedArray<TW_Slider> sliders;
    std::unique_ptr<WaveGeneratorGraph> waveGraph;

private:
    VibratoProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibratoUI)
};
