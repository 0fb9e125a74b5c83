/*
 * Lists a chain's slots as numbered rows, repainting whenever the chain sends a change message.
 * The names are read from the chain at each paint and not stored. A non-null host must outlive
 * this component, because the destructor unregisters from it.
 */
#include "gui/synth/EffectsRackStandIn.h"

#include "framework/chain/EffectsHost.h"
#include "gui/look/StyleSheet.h"

EffectsRackStandIn::EffectsRackStandIn (EffectsHost* h)
    : host (h)
{
    if (host != nullptr)
        host->addChangeListener (this);
}

EffectsRackStandIn::~EffectsRackStandIn()
{
    if (host != nullptr)
        host->removeChangeListener (this);
}

void EffectsRackStandIn::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    if (host == nullptr)
        return;

    const auto n = host->getNumSlots();
    // Rows share the height but stop at 40: in 300 pixels, 10 slots get 30 each and 4 slots get
    // 40. The jmax avoids dividing by zero on an empty chain.
    const auto rowHeight = juce::jmin (40, getHeight() / juce::jmax (1, n));
    g.setFont (StyleSheet::makeKernedFont (12.0f));

    for (int i = 0; i < n; ++i)
    {
        const juce::Rectangle<float> row (4.0f, 4.0f + (float) (i * rowHeight), (float) getWidth() - 8.0f, (float) rowHeight - 6.0f);
        auto slot = host->getSlot (i);
        const auto name = slot != nullptr && slot->hasPluginInstance() ? slot->getPluginDescription().name : juce::String ("Empty");

        g.setColour (findColour (StyleSheet::secondaryFillColourId).withAlpha (0.7f));
        g.fillRoundedRectangle (row, 4.0f);
        g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.8f));
        g.drawText (juce::String (i + 1) + "  " + name, row.reduced (8.0f, 0.0f), juce::Justification::centredLeft);
    }
}
