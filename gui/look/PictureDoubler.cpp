#include "gui/look/PictureDoubler.h"

#include <cmath>

namespace
{
    // Two 8-bit channels per 32-bit word, each in a 16-bit lane: room for sums up to 16 x 255.
    constexpr std::uint32_t laneMask = 0x00ff00ffu;
    constexpr std::uint32_t rounding = 0x00080008u;

    /** The bounds of the pixels that are not zero (not fully transparent). */
    juce::Rectangle<int> coveredArea (const juce::Image::BitmapData& picture) noexcept
    {
        auto left = picture.width, right = -1, top = picture.height, bottom = -1;

        for (int y = 0; y < picture.height; ++y)
        {
            const auto* row = reinterpret_cast<const std::uint32_t*> (picture.getLinePointer (y));
            int x = 0;

            while (x < picture.width && row[x] == 0)
                ++x;

            if (x == picture.width)
                continue;

            auto last = picture.width - 1;

            while (row[last] == 0)
                --last;

            left = juce::jmin (left, x);
            right = juce::jmax (right, last);
            top = juce::jmin (top, y);
            bottom = y;
        }

        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    }

    /** Source pixel i reaches doubled pixels 2i - 1 .. 2i + 2 (each doubled pixel mixes its
        source pixel with the nearest neighbour each way).
    */
    juce::Rectangle<int> doubledCoverOf (juce::Rectangle<int> covered) noexcept
    {
        if (covered.isEmpty())
            return {};

        return juce::Rectangle<int>::leftTopRightBottom (2 * covered.getX() - 1, 2 * covered.getY() - 1,
                                                         2 * covered.getRight() + 1, 2 * covered.getBottom() + 1);
    }
}

//==============================================================================
bool PictureDoubler::canDouble (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area)
{
    if (! picture.isValid() || picture.getFormat() != juce::Image::ARGB)
        return false;

    return canDouble (g, picture.getWidth(), picture.getHeight(), area);
}

bool PictureDoubler::canDouble (juce::Graphics& g, int w, int h, juce::Rectangle<float> area)
{
    return canDouble (g.getInternalContext().getPhysicalPixelScaleFactor(), w, h, area);
}

bool PictureDoubler::canDouble (float physicalPixelScale, int w, int h, juce::Rectangle<float> area) noexcept
{
    if (w <= 0 || h <= 0 || physicalPixelScale != 1.0f)
        return false;

    return std::abs (area.getWidth() - 2.0f * (float) w) <= 2.0f
        && std::abs (area.getHeight() - 2.0f * (float) h) <= 2.0f;
}

void PictureDoubler::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area)
{
    if (! canDouble (g, picture, area))
    {
        g.drawImage (picture, area);
        return;
    }

    const auto& image = makeDoubled (picture);
    drawDoubled (g, image, area, doubledCovered);
}

void PictureDoubler::drawDoubled (juce::Graphics& g, const juce::Image& doubledPicture, juce::Rectangle<float> area,
                                  juce::Rectangle<int> covered)
{
    const auto w = doubledPicture.getWidth() / 2, h = doubledPicture.getHeight() / 2;

    if (! canDouble (g, w, h, area))
    {
        g.drawImage (doubledPicture, area);
        return;
    }

    const auto target = area.toNearestInt();
    const auto shown = target.getIntersection (covered + target.getPosition());

    if (shown.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shown);
    g.drawImageAt (doubledPicture, target.getX(), target.getY());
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
    const auto w2 = 2 * picture.getWidth(), h2 = 2 * picture.getHeight();

    if (! doubled.isValid() || doubled.getWidth() != w2 || doubled.getHeight() != h2)
        doubled = juce::Image (juce::Image::ARGB, w2, h2, false, juce::SoftwareImageType());

    doubledCovered = makeDoubledInto (picture, doubled);
    return doubled;
}

juce::Rectangle<int> PictureDoubler::makeDoubledInto (const juce::Image& picture, juce::Image& target)
{
    const auto w = picture.getWidth(), h = picture.getHeight();
    const auto w2 = 2 * w;

    jassert (picture.getFormat() == juce::Image::ARGB && target.getFormat() == juce::Image::ARGB);
    jassert (target.getWidth() == w2 && target.getHeight() == 2 * h);

    if (w <= 0 || h <= 0 || picture.getFormat() != juce::Image::ARGB || target.getFormat() != juce::Image::ARGB
         || target.getWidth() != w2 || target.getHeight() != 2 * h)
        return {};

    rows.resize ((size_t) (6 * w2));
    auto lowOf  = [this, w2] (int slot) { return rows.data() + (size_t) (2 * slot) * (size_t) w2; };
    auto highOf = [this, w2] (int slot) { return rows.data() + (size_t) (2 * slot + 1) * (size_t) w2; };

    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::writeOnly);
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

    return doubledCoverOf (coveredArea (source));
}
