/*
 * Paints a titled strip with one card for each modulation source, reading the processor's list
 * afresh at every paint and keeping no copy of it.
 */
#include "gui/synth/ModRowStandIn.h"

#include "framework/processor/InternalPlugin.h"
#include "gui/look/StyleSheet.h"

ModRowStandIn::ModRowStandIn (InternalPlugin* p)
    : processor (p)
{
}

void ModRowStandIn::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    const auto area = getLocalBounds().toFloat().reduced (3.0f);
    g.setColour (findColour (StyleSheet::panelFillColourId));
    g.fillRoundedRectangle (area, 4.0f);

    // Without a processor only the empty panel is drawn, with no title.
    if (processor == nullptr)
        return;

    const auto n = processor->modulation.getNumMods();
    // Cards share the width but never exceed 160 px: 400 px of room gives four cards 100 px each,
    // two cards 160 each. Taking at least one avoids dividing by zero when there are no sources.
    const auto cardWidth = juce::jmin (160.0f, (area.getWidth() - 8.0f) / (float) juce::jmax (1, n));
    g.setFont (StyleSheet::makeKernedFont (12.0f));

    for (int i = 0; i < n; ++i)
    {
        const juce::Rectangle<float> card (area.getX() + 4.0f + (float) i * cardWidth, area.getY() + 16.0f,
                                           cardWidth - 6.0f, area.getHeight() - 20.0f);
        auto mod = processor->modulation.getMod (i);

        g.setColour (findColour (StyleSheet::secondaryFillColourId).withAlpha (0.7f));
        g.fillRoundedRectangle (card, 4.0f);
        g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.8f));
        g.drawText (mod != nullptr ? mod->name : juce::String ("-"), card.reduced (6.0f, 4.0f).withHeight (18.0f),
                    juce::Justification::centredLeft);
    }

    g.setColour (findColour (StyleSheet::lightPanelColourId));
    g.setFont (StyleSheet::makeKernedFont (10.0f).italicised());
    g.drawText ("MODULATORS", area.withHeight (14.0f).reduced (10.0f, 0.0f), juce::Justification::centred);
}
