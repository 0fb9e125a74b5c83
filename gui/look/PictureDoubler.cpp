#include "gui/look/PictureDoubler.h"

#include <cmath>

namespace
{
    // Two 8-bit channels per 32-bit word, each in a 16-bit lane: room for sums up to 16 x 255.
    constexpr std::uint32_t laneMask = 0x00ff00ffu;
    constexpr std::uint32_t rounding = 0x00080008u;
}

//==============================================================================
bool PictureDoubler::canDouble (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area)
{
    if (! picture.isValid() || picture.getFormat() != juce::Image::ARGB)
        return false;

    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        return false;

    return std::abs (area.getWidth() - 2.0f * (float) picture.getWidth()) <= 2.0f
        && std::abs (area.getHeight() - 2.0f * (float) picture.getHeight()) <= 2.0f;
}

void PictureDoubler::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area)
{
    if (! canDouble (g, picture, area))
    {
        g.drawImage (picture, area);
        return;
    }

    const auto& image = makeDoubled (picture);
    const auto target = area.toNearestInt();
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (target);
    g.drawImageAt (image, target.getX(), target.getY());
}

//==============================================================================
void PictureDoubler::spreadRow (const std::uint32_t* s, int w, std::uint32_t* low, std::uint32_t* high) const noexcept
{
    // Output pixel 2i sits a quarter pixel left of source pixel i, 2i + 1 a quarter right:
    // 3/4 of the pixel and 1/4 of its neighbour (edges repeat). Sums are kept x4.
    for (int i = 0; i < w; ++i)
    {
        const auto c = s[i], l = s[i > 0 ? i - 1 : 0], r = s[i + 1 < w ? i + 1 : w - 1];
        const auto c3Low = 3u * (c & laneMask), c3High = 3u * ((c >> 8) & laneMask);
        low[2 * i]      = c3Low + (l & laneMask);
        high[2 * i]     = c3High + ((l >> 8) & laneMask);
        low[2 * i + 1]  = c3Low + (r & laneMask);
        high[2 * i + 1] = c3High + ((r >> 8) & laneMask);
    }
}

const juce::Image& PictureDoubler::makeDoubled (const juce::Image& picture)
{
    const auto w = picture.getWidth(), h = picture.getHeight();
    const auto w2 = 2 * w;

    if (! doubled.isValid() || doubled.getWidth() != w2 || doubled.getHeight() != 2 * h)
        doubled = juce::Image (juce::Image::ARGB, w2, 2 * h, false, juce::SoftwareImageType());

    rows.resize ((size_t) (6 * w2));
    auto lowOf  = [this, w2] (int slot) { return rows.data() + (size_t) (2 * slot) * (size_t) w2; };
    auto highOf = [this, w2] (int slot) { return rows.data() + (size_t) (2 * slot + 1) * (size_t) w2; };

    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (doubled, juce::Image::BitmapData::writeOnly);
    const auto sourceRow = [&source] (int y) { return reinterpret_cast<const std::uint32_t*> (source.getLinePointer (y)); };

    // Slots hold the spread rows y - 1, y and y + 1 (edges repeat), rolling as y advances.
    spreadRow (sourceRow (0), w, lowOf (0), highOf (0));
    spreadRow (sourceRow (0), w, lowOf (1), highOf (1));

    int previous = 0, current = 1, next = 2;

    for (int y = 0; y < h; ++y)
    {
        spreadRow (sourceRow (juce::jmin (y + 1, h - 1)), w, lowOf (next), highOf (next));

        const auto* cl = lowOf (current);
        const auto* ch = highOf (current);

        for (int half = 0; half < 2; ++half)
        {
            const auto* nl = lowOf (half == 0 ? previous : next);
            const auto* nh = highOf (half == 0 ? previous : next);
            auto* dest = reinterpret_cast<std::uint32_t*> (out.getLinePointer (2 * y + half));

            for (int x = 0; x < w2; ++x)
            {
                const auto lo = ((3u * cl[x] + nl[x] + rounding) >> 4) & laneMask;
                const auto hi = ((3u * ch[x] + nh[x] + rounding) >> 4) & laneMask;
                dest[x] = lo | (hi << 8);
            }
        }

        const auto freed = previous;
        previous = current;
        current = next;
        next = freed;
    }

    return doubled;
}
