/*
 * Shows the name of the loaded impulse file in a gradient frame. The timer compares the
 * processor's path with the one last painted and asks for a repaint when they differ; paint() then
 * stores the new path, which ends the requests.
 */
#include "gui/effect_editors/reverb/IR_Histogram.h"

#include "effects/processors/reverb/ConvolutionProcessor.h"
#include "gui/look/StyleSheet.h"

IR_Histogram::IR_Histogram (ConvolutionProcessor& p)
    : processor (p)
{
    setOpaque (true);
    shownPath = processor.getImpulsePath();
    startTimer (500);
}

IR_Histogram::~IR_Histogram()
{
    stopTimer();
}

void IR_Histogram::timerCallback()
{
    if (processor.getImpulsePath() != shownPath)
        repaint();
}

std::pair<juce::Colour, juce::Colour> IR_Histogram::frameColours (juce::Colour stroke, juce::Colour panel, int w,
                                                                  bool mouseOver, bool focused)
{
    auto a = stroke.withMultipliedBrightness (0.5f);
    // The hue turns slightly with the width: 280 pixels give 280 / 15000, about 0.019 of a full
    // turn.
    auto b = panel.withRotatedHue ((float) w / 15000.0f);

    if (mouseOver)
    {
        a = a.withMultipliedBrightness (1.2f);
        b = b.withMultipliedBrightness (1.25f);
    }

    // Both states multiply: with pointer and focus together, a is scaled by 1.2 * 1.4 = 1.68 and b
    // by 1.25 * 1.5 = 1.875, with brightness capped at full.
    if (focused)
    {
        b = b.withMultipliedBrightness (1.5f);
        a = a.withMultipliedBrightness (1.4f);
    }

    return { a, b };
}

void IR_Histogram::paint (juce::Graphics& g)
{
    // Stored before the size test, so a strip too small to draw does not keep the timer asking for
    // repaints.
    shownPath = processor.getImpulsePath();
    const auto w = getWidth(), h = getHeight();

    if (w < 8 || h < 8)
        return;

    g.fillAll (findColour (StyleSheet::trackBackgroundColourId));

    const auto [a, b] = frameColours (findColour (StyleSheet::strokeColourId), findColour (StyleSheet::secondaryFillColourId),
                                      w, isMouseOverOrDragging (true), hasKeyboardFocus (true));
    g.setGradientFill (juce::ColourGradient (a, 0.0f, 0.0f, b, 0.0f, (float) h, false));
    g.drawRect (getLocalBounds().toFloat(), 2.0f);

    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.7f));
    g.setFont (StyleSheet::makeKernedFont (12.0f).italicised());
    const auto name = shownPath.isEmpty() ? juce::String ("No impulse loaded") : juce::File (shownPath).getFileName();
    g.drawText (name, getLocalBounds().reduced (6), juce::Justification::centred, true);
}
