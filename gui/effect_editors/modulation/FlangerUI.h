#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/graphs/Goniometer.h"
#include "gui/graphs/WaveGeneratorGraph.h"

class FlangerProcessor;

/** The flanger panel, 500 x 200: the LFO's wave (X "Freq", Y "Depth") with its two axis strips
    and four knobs below it, and a phase display of the input (X "Feedback", Y "Spread") with its
    strips on the right.
*/
class FlangerUI : public ColorShiftingComponent,
                  public juce::SettableTooltipClient
{
public:
    explicit FlangerUI (FlangerProcessor& processor);

    void resized() override;

    juce::OwnedArray<TW_Slider> sliders;
    WaveGeneratorGraph waveGraph;
    Goniometer goniometer;

private:
    FlangerProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlangerUI)
};
