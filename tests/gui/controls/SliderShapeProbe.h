#pragma once

#include "gui/controls/TW_Slider.h"

/** What a style-7 slider shows at its current size, read from what it paints and where its name
    label sits: a test looks at the slider as a person would, not at how it decides.
*/
struct SliderShapeProbe
{
    /** True when the slider paints its track from edge to edge (a horizontal bar); a knob leaves
        the sides of its box empty.
    */
    static bool paintsAcrossItsWidth (TW_Slider& slider)
    {
        const auto w = slider.getWidth(), h = slider.getHeight();
        juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);

        {
            juce::Graphics g (image);
            slider.paint (g);
        }

        return image.getPixelAt (1, h / 3).getAlpha() > 0 && image.getPixelAt (w - 2, h / 3).getAlpha() > 0;
    }

    /** True when anything is painted in the middle of the slider's knob box. */
    static bool paintsAKnob (TW_Slider& slider)
    {
        const auto box = TW_Slider::knobBoxFor (slider.getWidth(), slider.getHeight());
        juce::Image image (juce::Image::ARGB, juce::jmax (1, slider.getWidth()), juce::jmax (1, slider.getHeight()), true);

        {
            juce::Graphics g (image);
            slider.paint (g);
        }

        if (box.isEmpty())
            return false;

        int painted = 0;

        for (auto y = (int) box.getY(); y < (int) box.getBottom(); ++y)
            for (auto x = (int) box.getX(); x < (int) box.getRight(); ++x)
                painted += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return painted > (int) (box.getWidth() * box.getHeight() * 0.25f);
    }

    /** The 12 px name strip under a knob of this size: at the bottom, or straight under the knob
        when the slider is taller than wide.
    */
    static juce::Rectangle<int> stripUnderKnob (int w, int h)   { return { 0, juce::jmin (w, h - 12), w, 12 }; }
};
