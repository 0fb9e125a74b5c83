/*
 * Draws a sign-in choice in layers: a gradient whose colour follows the toggle, mouse and enabled
 * states, then the label at the left, then the picture at the right. The component properties
 * "alwaysOn" and "square" change the look from outside, and the button's position in its parent
 * shifts the hue slightly, so neighbours differ a little.
 */
#include "gui/account/LoginImageButton.h"

#include "gui/look/StyleSheet.h"

LoginImageButton::LoginImageButton (const juce::String& labelText)
    : juce::ImageButton (labelText), label (labelText)
{
}

void LoginImageButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto w = getWidth(), h = getHeight();

    // Below 10 pixels the background is left out, which also keeps the corner radius positive: at
    // h = 10 it is 10 / 3 - 2, about 1.3.
    if (w >= 10 && h >= 10)
    {
        const bool on = getToggleState() || (bool) getProperties()["alwaysOn"];
        auto colour = findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);

        if (! on)
            colour = colour.withSaturation (juce::jlimit (0.0f, 0.33f, colour.getSaturation()));

        if (isMouseOver || isButtonDown)
            colour = colour.brighter (0.2f);

        if (! isEnabled())
            colour = colour.withMultipliedSaturation (0.33f).withMultipliedAlpha (0.33f).withMultipliedBrightness (0.25f);

        colour = colour.withRotatedHue ((float) (getX() + getY()) / 15000.0f);
        colour = colour.withAlpha (juce::jmin (0.45f, colour.getFloatAlpha()));

        g.setGradientFill (juce::ColourGradient (colour, (float) w / 2.0f, 0.0f, colour.withAlpha (0.0f),
                                                 (float) w / 2.0f, (float) juce::jmax (h, w / 2), false));

        const auto area = juce::Rectangle<float> (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f);

        if ((bool) getProperties()["square"])
            g.fillRect (area);
        else
            g.fillRoundedRectangle (area, (float) h / 3.0f - 2.0f);
    }

    const auto inner = getLocalBounds().reduced (5);
    // The picture gets a column at the right about as wide as the button is high: a 200 x 40
    // button has an inner area of 190 x 30, so tw is 150 and the picture may take 38 x 28.
    const auto tw = juce::jmin (inner.getWidth(), inner.getWidth() - inner.getHeight() - 10);

    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.66f));
    g.setFont (14.0f);
    g.drawText (label, inner.getX() + 15, inner.getY(), juce::jmax (0, tw), inner.getHeight(),
                juce::Justification::centredLeft, true);

    if (const auto image = getNormalImage(); image.isValid())
        g.drawImageWithin (image, inner.getX() + tw + 1, inner.getY() + 1,
                           juce::jmax (inner.getWidth() - tw - 2, 0), juce::jmax (inner.getHeight() - 2, 0),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
}
