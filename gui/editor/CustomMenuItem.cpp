/*
 * Paints one menu row in layers: a radial gradient, the highlight, the tint of a ticked item, then
 * the icon and text. The constructor copies the icon's path and fills, so the drawable passed in
 * need not outlive the item. Whether there is a text and whether the path has any length choose
 * between three arrangements of the row.
 */
#include "gui/editor/CustomMenuItem.h"

#include "gui/look/StyleSheet.h"

CustomMenuItem::CustomMenuItem (const juce::DrawablePath& iconToCopy, const juce::String& itemText, bool isTicked)
    : text (itemText), ticked (isTicked)
{
    icon.setPath (iconToCopy.getPath());
    // The line width is always one pixel; the source's own thickness is not taken over.
    icon.setStrokeThickness (1.0f);
    icon.setStrokeFill (iconToCopy.getStrokeFill());
    icon.setFill (iconToCopy.getFill());
}

// The size ignores the text, which paint() shortens with an ellipsis if the row is too narrow.
void CustomMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 100;
    idealHeight = 25;
}

void CustomMenuItem::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setFont (StyleSheet::makeKernedFont (12.0f));
    g.setGradientFill (juce::ColourGradient (StyleSheet::findColourOr (*this, StyleSheet::secondaryFillColourId, juce::Colours::darkgrey), 0.0f, 0.0f,
                                             StyleSheet::findColourOr (*this, StyleSheet::backgroundColourId, juce::Colours::black).darker (0.4f), w, h, true));
    g.fillAll();

    const auto surface = StyleSheet::findColourOr (*this, StyleSheet::surfaceColourId, juce::Colours::grey);
    const auto inner = juce::Rectangle<float> (2.0f, 2.0f, w - 4.0f, h - 4.0f);

    if (isItemHighlighted() || isMouseOver (true))
    {
        g.setColour (surface.withAlpha (0.5f));
        g.fillRect (inner);
    }

    // Half transparent and laid over the highlight, so a ticked item under the mouse shows both.
    if (ticked)
    {
        g.setColour (surface.withRotatedHue (0.15f).withAlpha (0.5f));
        g.fillRect (inner);
    }

    g.setColour (StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white));

    // An icon alone fills the row between its margins and is stretched to it, without keeping its
    // proportions.
    if (text.isEmpty())
    {
        icon.drawWithin (g, { 10.0f, 3.0f, juce::jmax (0.0f, w - 20.0f), juce::jmax (0.0f, h - 6.0f) },
                         juce::RectanglePlacement::stretchToFit, 1.0f);
        return;
    }

    // A path without length counts as no icon, and the text then takes the whole row. With an icon
    // and h = 25, the icon gets a box 21 x 17 at x = 2 and the text starts at x = 29.
    if (icon.getPath().getLength (juce::AffineTransform(), 0.6f) > 0.0f)
    {
        icon.drawWithin (g, { 2.0f, 4.0f, juce::jmax (0.0f, h - 4.0f), juce::jmax (0.0f, h - 8.0f) },
                         juce::RectanglePlacement::centred, 1.0f);
        g.drawText (text, juce::Rectangle<float> (h + 4.0f, 0.0f, w - h - 4.0f, h), juce::Justification::centredLeft, true);
    }
    else
    {
        g.drawText (text, juce::Rectangle<float> (4.0f, 4.0f, w - 8.0f, h - 8.0f), juce::Justification::centredLeft, true);
    }
}
