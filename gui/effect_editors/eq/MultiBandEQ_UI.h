#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/graphs/FFTScope.h"

class MultiBandEQProcessor;

/** The four-band equaliser's panel, 450 x 250: the live spectrum of its output over the top 55 %,
    and below it the band gains "Low", "Mid", "Mid Hi" and "Hi" as four knobs side by side.
    The spectrum repaints only when its view publishes a new picture.

    Threads: message thread only.
*/
class MultiBandEQ_UI : public ColorShiftingComponent
{
public:
    explicit MultiBandEQ_UI (MultiBandEQProcessor& processor);
    ~MultiBandEQ_UI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    MultiBandEQProcessor& processor;
    TW_Slider hiKnob, midKnob, midHiKnob, lowKnob;
    FFTScope scope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiBandEQ_UI)
};
