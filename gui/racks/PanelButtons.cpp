/*
 * Styles the two kinds of toggle button and paints the card behind a panel. Both set-up functions
 * configure a button the caller already owns and keep nothing themselves. They read their colours
 * once, at the call, and store them in the button, whereas paintPanel looks its colours up in the
 * panel at each paint. The two are independent, so they can be called in any order.
 */
#include "gui/racks/PanelButtons.h"

#include "gui/look/StyleSheet.h"
#include "gui/racks/RackIcons.h"

namespace PanelButtons
{
    void setUpCollapseButton (juce::TextButton& button)
    {
        button.setClickingTogglesState (true);
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::textColourOffId, StyleSheet::fixedColour (button, StyleSheet::greyColourId));
        button.setColour (juce::TextButton::textColourOnId, StyleSheet::fixedColour (button, StyleSheet::whiteColourId));
        button.setWantsKeyboardFocus (false);
    }

    void setUpLinkButton (juce::DrawableButton& button, const juce::String& tooltip)
    {
        auto off = RackIcons::stroked (90, StyleSheet::fixedColour (button, StyleSheet::greyColourId), 2.3f);
        auto on = RackIcons::stroked (90, StyleSheet::fixedColour (button, StyleSheet::whiteColourId), 2.5f);
        // DrawableButton copies the images it is given, so both local drawings may be freed when
        // this function returns. The null entries are states that get no image of their own.
        button.setImages (off.get(), nullptr, nullptr, nullptr, on.get());
        button.setClickingTogglesState (true);
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
        button.setTooltip (tooltip);
        button.setWantsKeyboardFocus (false);
        // The button starts hidden; whoever owns it has to show it.
        button.setVisible (false);
    }

    void paintPanel (juce::Graphics& g, juce::Component& panel, const juce::String& title, bool collapsed,
                     float openBrightness, float collapsedBrightness, float titleAlpha, juce::Rectangle<int> titleArea)
    {
        const auto bounds = panel.getLocalBounds().toFloat();
        const auto stroke = panel.findColour (StyleSheet::strokeColourId);
        // A negative collapsedBrightness means "keep the stroke colour as it is"; 0.0 is a real
        // brightness and gives black.
        g.setColour (collapsed ? (collapsedBrightness < 0.0f ? stroke : stroke.withBrightness (collapsedBrightness))
                               : stroke.withBrightness (openBrightness));
        g.fillRoundedRectangle (bounds, 3.0f);

        g.setColour (panel.findColour (StyleSheet::textColourId).withAlpha (titleAlpha));
        g.setFont (StyleSheet::makeKernedFont (12.0f).italicised());

        if (collapsed)
        {
            const auto centre = bounds.getCentre();
            // Restores the unrotated state at the end of this branch, so later drawing by the
            // caller is not turned.
            juce::Graphics::ScopedSaveState save (g);
            g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
            // Width and height are swapped because the rotation swaps them back: a 20 x 150 panel
            // gets a 150 x 20 text area about the same centre, which the quarter turn lays exactly
            // over the panel. The title then reads from bottom to top.
            const auto turned = juce::Rectangle<float> (bounds.getHeight(), bounds.getWidth()).withCentre (centre);
            g.drawText (title, turned, juce::Justification::centred, false);
        }
        else
        {
            g.drawText (title, titleArea, juce::Justification::centred, false);
        }
    }
}
