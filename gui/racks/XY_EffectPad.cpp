/*
 * Draws the pad's picture into the back image of XY_Graph: a glow and a dot at the point the two
 * parameters give.
 */
#include "gui/racks/XY_EffectPad.h"

#include "gui/look/StyleSheet.h"

XY_EffectPad::XY_EffectPad()
    : XY_Graph (nullptr, -1, -1)
{
    setName ("XY_EffectPad");
    showInfo = false;
}

juce::Colour XY_EffectPad::pointColour (juce::Colour accent, float x, float y)
{
    // At the centre, x = y = 0.5, the hue turns by 0.05 + 0.1 + 0.3 = 0.45 of the circle.
    return accent.withRotatedHue (y * 0.1f + x * 0.2f + 0.3f);
}

bool XY_EffectPad::needsRepaint()
{
    MidiParam* x = nullptr;
    MidiParam* y = nullptr;
    return getBothParams (x, y) && XY_Graph::needsRepaint();
}

void XY_EffectPad::drawGraph()
{
    if (! isReadyToPaint())
        return;

    auto& image = getBackImage();
    juce::Graphics g (image);
    const auto w = (float) image.getWidth(), h = (float) image.getHeight();

    g.fillAll (findColour (StyleSheet::trackBackgroundColourId));

    // An axis without a parameter stays in the middle.
    float x = 0.5f, y = 0.5f;

    if (auto* p = getXParam())
        x = p->getNormalisedValue();

    if (auto* p = getYParam())
        y = p->getNormalisedValue();

    // Image rows count downwards, so Y is flipped: a value of 1 lies on the top edge.
    const auto px = x * w, py = (1.0f - y) * h;
    const auto k = pointColour (findColour (StyleSheet::accentColourId), x, y);

    // The gradient is radial, and its radius is the distance from the point to the top left
    // corner.
    g.setGradientFill (juce::ColourGradient (k, px, py, k.withAlpha (0.1f), 0.0f, 0.0f, true));
    g.fillAll();

    const juce::Rectangle<float> dot (px - 2.0f, py - 2.0f, 4.0f, 4.0f);
    g.setColour (k.withAlpha (0.5f));
    g.fillEllipse (dot);
    g.setColour (k);
    g.drawEllipse (dot, 1.0f);
}
