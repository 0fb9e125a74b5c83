/*
 * Lays out three knobs at fixed places and the band indicators in the width that remains, and
 * paints two captions at the top right. The knobs are bound to parameters 4, 2 and 1 at
 * construction.
 */
#include "gui/effect_editors/dynamics/MBandCompressorUI.h"

#include "effects/processors/dynamics/MBandCompressorProcessor.h"
#include "framework/processor/ProcessorPanels.h"
#include "gui/look/StyleSheet.h"

namespace
{
    // Null stands for a parameter the processor lacks: index 4 needs a list of at least five.
    MidiParam* paramAt (MBandCompressorProcessor& p, int index)
    {
        return index < p.params.size() ? p.params[index] : nullptr;
    }
}

// The initialisers read p because processor is declared last in the class and is not bound yet
// when the knobs are built.
MBandCompressorUI::MBandCompressorUI (MBandCompressorProcessor& p)
    : indicators (p),
      lowerKnob (paramAt (p, 4)), middleKnob (paramAt (p, 2)), upperKnob (paramAt (p, 1)),
      processor (p)
{
    for (auto* c : std::initializer_list<juce::Component*> { &indicators, &lowerKnob, &middleKnob, &upperKnob })
        addAndMakeVisible (c);
}

MBandCompressorUI::~MBandCompressorUI() = default;

void MBandCompressorUI::resized()
{
    upperKnob.setBounds (10, 20, 35, 35);
    middleKnob.setBounds (10, 60, 35, 35);
    lowerKnob.setBounds (10, 100, 35, 35);
    // At 400 wide this gives 260, from x 50 to 310.
    indicators.setBounds (50, 20, getWidth() - 140, 120);
}

void MBandCompressorUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));
    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("slope", getWidth() - 100, 10, 70, 17, juce::Justification::centred);
    g.drawText ("thres", getWidth() - 70, 10, 70, 17, juce::Justification::centred);
}

juce::Component* createMultibandCompressorPanel (MBandCompressorProcessor& processor)
{
    auto* panel = new MBandCompressorUI (processor);
    panel->setSize (400, 160);
    return panel;
}
