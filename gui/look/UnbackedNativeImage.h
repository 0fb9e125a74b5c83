#pragma once

#include <juce_graphics/juce_graphics.h>

/** An image of the platform's native type for the off-screen pictures of graphs, meters and
    scopes. Newer JUCE versions can switch such an image's software backup off; JUCE 7.0.5 has no
    such switch, so this is a plain native image.
*/
inline juce::Image makeUnbackedNativeImage (juce::Image::PixelFormat format, int width, int height, bool clearImage)
{
    return juce::Image (format, width, height, clearImage, juce::NativeImageType());
}
