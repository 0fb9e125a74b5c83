#pragma once

#include <juce_graphics/juce_graphics.h>

/** Multiplies every pixel of a premultiplied ARGB (or single-channel) picture by a factor 0..1,
    row by row through the picture's bitmap data: the afterglow and feedback fades of the scopes.
    Each row is a plain byte loop the compiler vectorises; nothing is allocated.

    Threads: whichever thread owns the picture.
*/
inline void fadePicture (juce::Image& picture, float factor)
{
    if (! picture.isValid())
        return;

    const auto k = (juce::uint32) juce::jlimit (0, 256, juce::roundToInt (factor * 256.0f));

    if (k == 256)
        return;

    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readWrite);
    const auto rowBytes = data.width * data.pixelStride;

    for (int y = 0; y < data.height; ++y)
    {
        auto* p = data.getLinePointer (y);

        for (int i = 0; i < rowBytes; ++i)
            p[i] = (juce::uint8) (((juce::uint32) p[i] * k) >> 8);
    }
}
