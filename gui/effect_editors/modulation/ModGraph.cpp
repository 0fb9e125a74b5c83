/*
 * Paints the back image of an XY pad as a half-transparent frame on nothing, so that what lies
 * behind the pad stays visible.
 */
#include "gui/effect_editors/modulation/ModGraph.h"

#include "gui/look/StyleSheet.h"

ModGraph::ModGraph (InternalPlugin* p, int xIndex, int yIndex)
    : XY_Graph (p, xIndex, yIndex)
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void ModGraph::drawGraph()
{
    auto& back = getBackImage();
    // Cleared before the size check, so a pad too small for a frame keeps no old picture.
    back.clear (back.getBounds(), juce::Colours::transparentBlack);

    if (getWidth() <= 6 || getHeight() <= 6)
        return;

    juce::Graphics g (back);
    // Lets the frame be drawn in component units, whatever the image's pixel size.
    g.addTransform (juce::AffineTransform::scale ((float) back.getWidth() / (float) getWidth(),
                                                  (float) back.getHeight() / (float) getHeight()));
    g.setColour (StyleSheet::fixedColour (*this, StyleSheet::whiteColourId).withAlpha (0.5f));
    g.drawRect (juce::Rectangle<float> (3.0f, 3.0f, (float) getWidth() - 6.0f, (float) getHeight() - 6.0f), 1.5f);
}
