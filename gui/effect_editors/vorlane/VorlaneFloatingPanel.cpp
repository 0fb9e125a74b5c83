/*
 * Paints a titled box and lets the user drag it by its own surface. The press raises the panel and
 * records the starting point, which the dragger needs before mouseDrag can move anything.
 */
#include "gui/effect_editors/vorlane/VorlaneFloatingPanel.h"

#include "gui/effect_editors/common/TitledPanel.h"
#include "gui/look/StyleSheet.h"

VorlaneFloatingPanel::VorlaneFloatingPanel (const juce::String& t) : title (t)
{
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

VorlaneFloatingPanel::~VorlaneFloatingPanel() = default;

void VorlaneFloatingPanel::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (findColour (StyleSheet::panelFillColourId));
    g.fillRoundedRectangle (bounds, 4.0f);
    drawTitledPanel (g, *this, title, 0.0f, 0.0f, bounds.getWidth(), (float) titleHeight);
    g.setColour (findColour (StyleSheet::backgroundColourId).withAlpha (0.75f));
    // The body starts at 18 px, one below the 17 px title, so a line of the panel fill shows
    // between them.
    g.fillRoundedRectangle (bounds.withTrimmedTop ((float) titleHeight + 1.0f), 4.0f);
    paintSpotlight (g, *this);
}

void VorlaneFloatingPanel::mouseDown (const juce::MouseEvent& e)
{
    toFront (true);
    dragger.startDraggingComponent (this, e);
}

void VorlaneFloatingPanel::mouseDrag (const juce::MouseEvent& e)
{
    // The null constrainer means no limits are applied to the panel's position.
    dragger.dragComponent (this, e, nullptr);
}
