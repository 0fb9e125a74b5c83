#include "gui/look/KeptPainting.h"

#include <cmath>

juce::uint64 KeptPainting::mix (juce::uint64 key, juce::uint64 value) noexcept
{
    // A hash-combine step, then a multiply that spreads it over all 64 bits: order matters.
    key ^= value + 0x9e3779b97f4a7c15ull + (key << 6) + (key >> 2);
    return key * 0x100000001b3ull;
}

bool KeptPainting::isOutOfDate (int width, int height, float scale, juce::uint64 key) const noexcept
{
    return ! kept.isValid() || keptWidth != width || keptHeight != height || keptScale != scale || keptKey != key;
}

bool KeptPainting::fitsKept (int width, int height, float scale) const noexcept
{
    return kept.isValid() && keptWidth == width && keptHeight == height && keptScale == scale;
}

juce::Image& KeptPainting::startPainting (int width, int height, float scale, juce::uint64 key, juce::Rectangle<int> pixels)
{
    const auto pw = (int) std::ceil ((float) width * scale), ph = (int) std::ceil ((float) height * scale);

    const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;

    if (! kept.isValid() || kept.getWidth() != pw || kept.getHeight() != ph || kept.getFormat() != format)
        kept = juce::Image (format, pw, ph, false, juce::SoftwareImageType());

    if (! opaque)
        kept.clear (pixels.getIntersection (kept.getBounds()));

    keptWidth = width;
    keptHeight = height;
    keptScale = scale;
    keptKey = key;
    ++numPaintings;
    return kept;
}

void KeptPainting::blit (juce::Graphics& g) const
{
    if (keptScale == 1.0f)
    {
        g.drawImageAt (kept, 0, 0);
        return;
    }

    // The picture holds the physical pixels: brought back through the inverse scale it lands on
    // whole pixels (or a fraction off them, where a nearest-pixel copy is what is wanted).
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (kept, juce::AffineTransform::scale (1.0f / keptScale));
}

void KeptPainting::drawExcept (juce::Graphics& g, const juce::RectangleList<int>& leftOutPixels) const
{
    const auto area = [] (juce::Rectangle<int> r) { return (juce::int64) r.getWidth() * r.getHeight(); };
    const auto asked = (g.getClipBounds().toFloat() * keptScale).getSmallestIntegerContainer().getIntersection (kept.getBounds());
    auto blended = area (asked);

    for (const auto& r : leftOutPixels)
        blended -= area (r.getIntersection (asked));

    pixelsAskedFor += area (asked);
    pixelsBlended += blended;

    if (leftOutPixels.isEmpty())
    {
        blit (g);
        return;
    }

    // In units of half a physical pixel, each area reaches half a pixel past its edges: the
    // renderer leaves out the whole pixels inside, exactly these, whatever rounding the scale
    // and its inverse bring.
    const juce::Graphics::ScopedSaveState state (g);
    const auto halfPixels = keptScale * 2.0f;
    g.addTransform (juce::AffineTransform::scale (1.0f / halfPixels));

    for (const auto& r : leftOutPixels)
        g.excludeClipRegion ({ r.getX() * 2 - 1, r.getY() * 2 - 1, r.getWidth() * 2 + 2, r.getHeight() * 2 + 2 });

    g.addTransform (juce::AffineTransform::scale (2.0f));
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageAt (kept, 0, 0);
}
