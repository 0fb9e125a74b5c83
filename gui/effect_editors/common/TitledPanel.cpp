/*
 * Paints a heading strip from back to front: wash, title, then bottom line.
 */
#include "gui/effect_editors/common/TitledPanel.h"

#include "gui/look/StyleSheet.h"

void drawTitledPanel (juce::Graphics& g, juce::Component& owner, const juce::String& title,
                      float x, float y, float w, float h)
{
    // The gradient is centred on the middle of the top edge and reaches its second colour at the
    // corner, so a strip 100 wide has a radius of 50.
    g.setGradientFill (juce::ColourGradient (owner.findColour (StyleSheet::strokeColourId), x + w / 2.0f, y,
                                             owner.findColour (StyleSheet::secondaryFillColourId), x, y, true));
    g.fillRect (x, y, w, h);

    g.setColour (owner.findColour (StyleSheet::tintedTextColourId));
    g.setFont (juce::Font (10.0f, juce::Font::italic));
    g.drawText (title.toUpperCase(), juce::Rectangle<float> (x, y, w, h), juce::Justification::centred, true);

    g.setColour (owner.findColour (StyleSheet::textColourId).withAlpha (0.5f));
    g.drawLine (x, y + h, x + w, y + h, 1.0f);
}
