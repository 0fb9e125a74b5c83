/*
 * Builds one slider per processor parameter in parameter order, so the parameter indices also
 * address the sliders, then places two of them by name in resized(). The equaliser panel comes
 * from the embedded processor itself and may be null, which is why it is tested before use.
 */
#include "gui/effect_editors/distortion/BrascaProcessorUI.h"

#include "effects/processors/distortion/BrascaProcessor.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/look/StyleSheet.h"

BrascaProcessorUI::BrascaProcessorUI (BrascaProcessor& p)
    : processor (p),
      limitButton (p.params[BrascaProcessor::useLimiterIndex]),
      secondButton (p.params[BrascaProcessor::filterMixIndex]),
      transferCurve (p.compressor),
      eqEditor (p.graphicEQ.createProcessorUI())
{
    for (auto* param : p.params)
    {
        auto* slider = sliders.add (new TW_Slider (param));
        slider->style = SliderStyle::automatic;
        slider->labelBelow = true;
        addAndMakeVisible (slider);
    }

    // Added as a hidden child and given no bounds.
    addChildComponent (transferCurve);

    if (eqEditor != nullptr)
        addAndMakeVisible (*eqEditor);

    // The switches' own names ("Use Limiter", "Filter Mix") are longer than the column is wide.
    limitButton.setShownName ("Limit");
    secondButton.setShownName ("Filter");
    addAndMakeVisible (limitButton);
    addAndMakeVisible (secondButton);
    setSize (670, 280);
}

BrascaProcessorUI::~BrascaProcessorUI() = default;

void BrascaProcessorUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

void BrascaProcessorUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (eqEditor != nullptr)
        eqEditor->setBounds (0, 4, w - 58, h - 4);

    const auto x = w - 58 + 4;
    limitButton.setBounds (x, 4, 50, 22);
    secondButton.setBounds (x, limitButton.getBottom(), 50, 22);

    // The two knobs share what is left under the switches. At the default height of 280, y is 52
    // and g is 110, so Q spans 52 to 162 and Mix 166 to 276.
    const auto y = secondButton.getBottom() + 4;
    const auto g = (float) (h - y - 8) * 0.5f;
    sliders[BrascaProcessor::qIndex]->setBounds (x, y, w - x - 4, (int) g);
    sliders[BrascaProcessor::mixIndex]->setBounds (x, (int) ((float) y + g + 4.0f), w - x - 4, (int) g);
}

juce::Component* createBrascaPanel (BrascaProcessor& processor)
{
    // Nothing here keeps the pointer, so deleting the panel is up to the caller.
    return new BrascaProcessorUI (processor);
}
