/*
 * Draws a titled strip in the look's colours, with fallbacks where a colour is not found, and
 * ignores the processor it is given. It defines the same createModsPanel() as ModsPanel.cpp, so a
 * program can link only one of the two.
 */
#include "gui/editor/ModsPanelPlaceholder.h"

#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/StyleSheet.h"

namespace
{
    class Placeholder : public ColorShiftingComponent
    {
    public:
        Placeholder()       { setName ("Mods"); }

        void paint (juce::Graphics& g) override
        {
            shiftColoursFromParent();
            g.setColour (StyleSheet::findColourOr (*this, StyleSheet::panelFillColourId, juce::Colours::darkgrey));
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
            g.setColour (StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white).withAlpha (0.5f));
            g.setFont (StyleSheet::makeKernedFont (12.0f));
            g.drawText ("Automation & Mods", getLocalBounds().reduced (8, 4), juce::Justification::topLeft);
        }
    };
}

juce::Component* createModsPanel (InternalPlugin&)
{
    return new Placeholder();
}
