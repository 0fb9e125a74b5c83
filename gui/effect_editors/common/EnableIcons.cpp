/*
 * Draws the enable symbol as a stroked path and fits it to toggle buttons.
 */
#include "gui/effect_editors/common/EnableIcons.h"

std::unique_ptr<juce::Drawable> makeEnableIcon (bool on, juce::Colour colour)
{
    juce::Path ring;
    // Angles run clockwise from the top, so starting and ending 0.65 radians (about 37 degrees)
    // from it leaves a gap for the vertical bar.
    ring.addCentredArc (12.0f, 13.0f, 7.0f, 7.0f, 0.0f, 0.65f, juce::MathConstants<float>::twoPi - 0.65f, true);
    ring.startNewSubPath (12.0f, 3.5f);
    ring.lineTo (12.0f, 12.0f);

    juce::Path outline;
    juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, ring);
    outline.addRectangle (0.0f, 0.0f, 0.01f, 0.01f);   // the full 24-unit frame, so both images align
    outline.addRectangle (23.99f, 23.99f, 0.01f, 0.01f);

    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath (outline);
    icon->setFill (on ? colour : colour.withMultipliedSaturation (0.2f).withAlpha (0.45f));
    return icon;
}

void setEnableImages (juce::DrawableButton& button, juce::Colour colour)
{
    const auto off = makeEnableIcon (false, colour);
    const auto on = makeEnableIcon (true, colour);
    // DrawableButton keeps its own copies, so both icons may be destroyed on return.
    button.setImages (off.get(), nullptr, nullptr, nullptr, on.get());
}
