#pragma once

#include "gui/controls/TW_Button.h"
#include "gui/controls/TW_Slider.h"
#include "gui/graphs/TransferCurve.h"

#include <memory>

class BrascaProcessor;

/** The saturator's panel, 670 x 280: the embedded graphic equaliser's own panel over most of the
    width, and a narrow column to its right with the "Limit" and "Filter" switches and the "Q"
    and "Mix" knobs.

    The processor's compressor is configured and saved with it but is not in its signal path, so
    its transfer curve is made but given no place.

    Threads: message thread only.
*/
class BrascaProcessorUI : public ColorShiftingComponent
{
public:
    explicit BrascaProcessorUI (BrascaProcessor& processor);
    ~BrascaProcessorUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    BrascaProcessor& processor;
    TW_Button limitButton, secondButton;
    juce::OwnedArray<TW_Slider> sliders;
    TransferCurve transferCurve;
    std::unique_ptr<juce::Component> eqEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrascaProcessorUI)
};
