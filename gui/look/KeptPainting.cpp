#include "gui/look/KeptPainting.h"

#include "gui/look/DirectPixelRenderer.h"
#include "gui/look/PixelOver.h"

#include <cmath>

namespace
{
    /** Blends a translucent picture's pixels over the window's, as JUCE's blit of it does. */
    struct BlendingWriter : public DirectPixelRenderer::SpanWriter
    {
        explicit BlendingWriter (const juce::Image& picture) : data (picture, juce::Image::BitmapData::readOnly) {}

        void write (juce::PixelARGB* dest, int x, int y, int width, int coverage) noexcept override
        {
            const auto* src = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));

            // JUCE blends a whole pixel's span without scaling the picture's pixels, a partly
            // covered one with the coverage.
            if (coverage >= 0xfe)
                blendRow (dest, data.getPixelPointer (x, y), width);
            else
                for (int i = 0; i < width; ++i)
                    dest[i].blend (src[i], (juce::uint32) coverage);
        }

        /** PixelARGB::blend over a row, on plain words (the same bits, several pixels at once). */
        static void blendRow (void* destPixels, const void* srcPixels, int width) noexcept
        {
            auto* __restrict dest = static_cast<std::uint32_t*> (destPixels);
            const auto* __restrict src = static_cast<const std::uint32_t*> (srcPixels);

            for (int i = 0; i < width; ++i)
                dest[i] = PixelOver::over (dest[i], src[i]);
        }

        const juce::Image::BitmapData data;
    };
}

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

    // The clip left is a list of many rectangles: JUCE's blit would cut all of its gaps out of an
    // edge table the size of the picture's area first. Straight into the window's image, the
    // clip's rows are blended as they are.
    if (kept.getFormat() == juce::Image::ARGB)
    {
        BlendingWriter writer (kept);

        if (DirectPixelRenderer::writeSpans (g, { kept.getWidth(), kept.getHeight() }, 1.0f, writer))
            return;
    }

    g.drawImageAt (kept, 0, 0);
}
