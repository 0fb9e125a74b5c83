/*
 * Lays out a spectrum scope above four gain knobs. The constructor binds each knob to a processor
 * parameter and the scope to the processor's tap, so the processor must outlive the panel; from
 * then on the code here only sets bounds and fills the background.
 */
#include "gui/effect_editors/eq/MultiBandEQ_UI.h"

#include "effects/processors/eq/MultiBandEQProcessor.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/look/StyleSheet.h"

namespace
{
    MidiParam* bandParamAt (MultiBandEQProcessor& p, int index)
    {
        // Gives null when the processor has fewer parameters; the index must not be negative.
        return index < p.params.size() ? p.params[index] : nullptr;
    }
}

MultiBandEQ_UI::MultiBandEQ_UI (MultiBandEQProcessor& p)
    : processor (p),
      hiKnob (bandParamAt (p, MultiBandEQProcessor::hiIndex)),
      midKnob (bandParamAt (p, MultiBandEQProcessor::midIndex)),
      midHiKnob (bandParamAt (p, MultiBandEQProcessor::midHiIndex)),
      lowKnob (bandParamAt (p, MultiBandEQProcessor::lowIndex)),
      scope (&p.fftTap)
{
    setName ("MultiBand EQ");
    setFocusContainerType (FocusContainerType::focusContainer);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    for (auto* c : std::initializer_list<juce::Component*> { &lowKnob, &midKnob, &midHiKnob, &hiKnob, &scope })
        addAndMakeVisible (c);

    setSize (450, 250);
}

MultiBandEQ_UI::~MultiBandEQ_UI() = default;

void MultiBandEQ_UI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

void MultiBandEQ_UI::resized()
{
    // At 450 x 250 the scope is 137 high, and the knobs start at 141, each 112 wide and 108 high.
    const auto s = 0.55f * (float) getHeight();
    const auto y0 = (int) s + 4;
    const auto q = getWidth() / 4;
    const auto knobHeight = (int) ((float) getHeight() - (s + 4.0f));

    scope.setBounds (0, 0, getWidth(), (int) s);

    int x = 0;

    for (auto* knob : { &lowKnob, &midKnob, &midHiKnob, &hiKnob })
    {
        knob->setBounds (x, y0, q, knobHeight);
        x += q;
    }
}

juce::Component* createMultiBandEQPanel (MultiBandEQProcessor& processor)
{
    return new MultiBandEQ_UI (processor);
}
