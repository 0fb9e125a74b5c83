/*
 * Paints three layers into the same context; the order matters, as the wash comes last and so
 * tints the image as well.
 */
#include "framework/parameters/MidiGlowEffect.h"

void MidiGlowEffect::applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha)
{
    juce::Image blurred (image.getFormat(), image.getWidth(), image.getHeight(), true);

    juce::ImageConvolutionKernel kernel (juce::jmax (1, juce::roundToInt (scaleFactor * radius * 2.0f)));
    kernel.createGaussianBlur (radius);
    // The Gaussian kernel sums to 1 before this; the default radius of 2 doubles the blur's
    // strength.
    kernel.rescaleAllValues (radius);
    kernel.applyToImage (blurred, image, image.getBounds());

    g.setColour (colour.withMultipliedAlpha (alpha));
    g.drawImageAt (blurred, 0, 0, true);

    g.setOpacity (alpha);
    g.drawImageAt (image, 0, 0, false);

    if (const auto wash = juce::jmin (0.2f, colour.getFloatAlpha()); wash > 0.0f)
    {
        g.setColour (colour.withAlpha (wash));
        g.fillRect (image.getBounds());
    }
}
