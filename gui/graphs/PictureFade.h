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

/** The spectrum trail's fade and drift in one pass over a premultiplied ARGB picture: every
    pixel's alpha multiplied by fade exactly as juce::Image::multiplyAllAlphas does it, and the
    picture moved d pixels right and d pixels up, the vacated edge keeping its own faded pixels
    (the same result as multiplyAllAlphas followed by moveImageSection (d, 0, 0, d, w - d, h - d),
    in one pass instead of two).
*/
inline void fadeAndDriftPicture (juce::Image& picture, float fade, int d)
{
    if (! picture.isValid() || picture.getFormat() != juce::Image::ARGB)
        return;

    const auto w = picture.getWidth(), h = picture.getHeight();
    const auto m = (juce::uint32) ((int) (fade * 255.0f) + 1);
    const auto faded = [m] (juce::uint32 argb) noexcept
    {
        return ((m * ((argb >> 8) & 0x00ff00ffu)) & 0xff00ff00u) | (((m * (argb & 0x00ff00ffu)) >> 8) & 0x00ff00ffu);
    };

    d = juce::jlimit (0, juce::jmin (w, h), d);
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readWrite);
    const auto row = [&data] (int y) { return reinterpret_cast<juce::uint32*> (data.getLinePointer (y)); };

    // Top down: row y takes row y + d before that row is itself overwritten.
    for (int y = 0; y < h - d; ++y)
    {
        auto* dest = row (y);
        const auto* src = row (y + d);

        for (int x = 0; x < d; ++x)
            dest[x] = faded (dest[x]);

        for (int x = 0; x < w - d; ++x)
            dest[x + d] = faded (src[x]);
    }

    for (int y = h - d; y < h; ++y)
    {
        auto* dest = row (y);

        for (int x = 0; x < w; ++x)
            dest[x] = faded (dest[x]);
    }
}
