/*
 * Paints a rounded card whose rim is two strokes with opposite gradients, which gives it a
 * bevelled look.
 */
#include "gui/racks/RackPainting.h"

#include "gui/look/StyleSheet.h"

namespace RackPainting
{
    void paintEffectPanelBackground (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour c)
    {
        const auto r = area.toFloat();
        // The inset is capped at half the size: an area 1 pixel wide shrinks by 0.5 on each side
        // to 0, not below.
        const auto inner = r.reduced (juce::jmin (1.0f, r.getWidth() / 2.0f), juce::jmin (1.0f, r.getHeight() / 2.0f));

        g.setColour (c);
        g.fillRoundedRectangle (inner, 4.0f);

        const auto x = r.getX(), w = r.getWidth(), h = r.getHeight();
        // The hue follows the panel's horizontal position, so cards side by side differ slightly
        // in tint.
        const auto light = c.withMultipliedBrightness (1.35f).withRotatedHue (x / (float) StyleSheet::hueDriftDivisor);
        const auto dark = c.withMultipliedBrightness (0.75f).withRotatedHue ((x + w) / (float) StyleSheet::hueDriftDivisor);
        const juce::Point<float> a (r.getX() + 0.2f * w, r.getY() + 0.2f * h), b (r.getX() + 0.9f * w, r.getY() + 0.9f * h);

        g.setGradientFill (juce::ColourGradient (light, a, dark, b, true));
        g.drawRoundedRectangle (r.reduced (1.5f), 4.0f, 1.5f);

        g.setGradientFill (juce::ColourGradient (dark, a, light, b, true));
        // The outer stroke reverses the colours of the inner one just drawn, which it partly
        // overlaps.
        g.drawRoundedRectangle (r.reduced (0.75f), 4.0f, 1.5f);
    }
}
