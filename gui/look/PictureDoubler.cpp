/*
 * Doubles a picture's width and height by mixing each pixel with its nearest neighbours, 3/4 to
 * 1/4 across and then down. spreadRow does the step across and leaves sums four times too large;
 * the step down adds another factor of four and divides by 16, so the mix is rounded only once.
 * makeDoubledInto writes the result to an ARGB image, which draw shows through a Graphics, while
 * layDoubledOver blends it row by row onto a background colour in an RGB image. Both use the
 * member rows as scratch space, so one object can't serve two calls at a time.
 */
#include "gui/look/PictureDoubler.h"

#include "core/dsp/ProcessorFeatures.h"

#include <cmath>
#include <cstring>

namespace
{
    // Two 8-bit channels per 32-bit word, each in a 16-bit lane: room for sums up to 16 x 255.
    constexpr std::uint32_t laneMask = 0x00ff00ffu;
    // Half of 16 in each lane, so that the shift down by 4 rounds to nearest. The largest lane is
    // 16 * 255 + 8 = 4088, which still gives 255.
    constexpr std::uint32_t rounding = 0x00080008u;

    /** The bounds of the pixels that are not zero (not fully transparent). */
    juce::Rectangle<int> coveredArea (const juce::Image::BitmapData& picture) noexcept
    {
        // The rectangle starts inside out and is widened by each row that has a pixel in it; right
        // stays -1 if there is none, which gives the empty rectangle.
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

    /** Row of doubled pixels (from the spread rows of their picture row, c, and its neighbour
        row, n, as makeDoubledInto makes them) laid over an opaque background as an RGB pixel's
        blend takes a premultiplied one: each channel plus the background's times
        (256 - alpha) / 256, clamped. Writes 0x00rrggbb.
    */
    [[gnu::always_inline]] inline void blendDoubledRow (const std::uint32_t* cl, const std::uint32_t* ch, const std::uint32_t* nl,
                                                        const std::uint32_t* nh, std::uint32_t backgroundEven,
                                                        std::uint32_t backgroundGreen, std::uint32_t* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            // Shifting the whole word lets low bits of the upper lane slide into the lower one;
            // the mask removes them. lo has red and blue, hi has alpha and green.
            const auto lo = ((3u * cl[i] + nl[i] + rounding) >> 4) & laneMask;
            const auto hi = ((3u * ch[i] + nh[i] + rounding) >> 4) & laneMask;
            const auto inverse = 256u - (hi >> 16);
            // The background's red and blue are scaled in one multiplication: each product is at
            // most 255 * 256 and can't reach the other lane.
            const auto redBlue = juce::clampPixelComponents (lo + juce::maskPixelComponents (backgroundEven * inverse));
            // The background's green is added in the lower lane only. With green 40 at alpha 64
            // over a background of 200 it is 40 + (200 * 192 >> 8) = 190.
            const auto alphaGreen = juce::clampPixelComponents (hi + ((backgroundGreen * inverse) >> 8));
            out[i] = redBlue | ((alphaGreen & 0xffu) << 8);
        }
    }

    // The shared body is inlined here, where the compiler may use AVX2 for the loop; the
    // arithmetic is that of the plain one.
    __attribute__ ((target ("avx2"))) void blendDoubledRowAvx2 (const std::uint32_t* cl, const std::uint32_t* ch, const std::uint32_t* nl,
                                                                const std::uint32_t* nh, std::uint32_t backgroundEven,
                                                                std::uint32_t backgroundGreen, std::uint32_t* out, int n) noexcept
    {
        blendDoubledRow (cl, ch, nl, nh, backgroundEven, backgroundGreen, out, n);
    }

    void blendDoubledRowPlain (const std::uint32_t* cl, const std::uint32_t* ch, const std::uint32_t* nl, const std::uint32_t* nh,
                               std::uint32_t backgroundEven, std::uint32_t backgroundGreen, std::uint32_t* out, int n) noexcept
    {
        blendDoubledRow (cl, ch, nl, nh, backgroundEven, backgroundGreen, out, n);
    }

    /** Source pixel i reaches doubled pixels 2i - 1 .. 2i + 2 (each doubled pixel mixes its
        source pixel with the nearest neighbour each way).
    */
    juce::Rectangle<int> doubledCoverOf (juce::Rectangle<int> covered) noexcept
    {
        if (covered.isEmpty())
            return {};

        // Right and bottom are exclusive: source pixel 3 alone gives 5 to 9, doubled pixels 5 to
        // 8. Source pixel 0 gives -1, outside the picture, so whoever uses this has to clip it, as
        // drawDoubled does.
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

    // Up to two pixels of difference are let through, so a picture 100 wide takes areas 198 to 202
    // wide; the doubled picture is then drawn at its own size.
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

    // makeDoubled also sets doubledCovered, so it has to come before that is read. It works the
    // picture out afresh at each call, even for an unchanged source.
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
    // covered counts from the doubled picture's corner, so it is moved to the target's first.
    // Clipping to it spares blending the transparent margins.
    const auto shown = target.getIntersection (covered + target.getPosition());

    if (shown.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shown);
    g.drawImageAt (doubledPicture, target.getX(), target.getY());
}

//==============================================================================
void PictureDoubler::layDoubledOver (const juce::Image& picture, juce::Image& target, juce::Rectangle<int> drawn,
                                     juce::Rectangle<int> area, juce::PixelARGB background)
{
    jassert (target.getFormat() == juce::Image::RGB);
    area = area.getIntersection (target.getBounds());

    if (area.isEmpty() || target.getFormat() != juce::Image::RGB)
        return;

    // An unusable picture counts as 0 by 0, which makes laid empty, so area is filled with the
    // background alone.
    const auto usable = picture.isValid() && picture.getFormat() == juce::Image::ARGB;
    const auto w = usable ? picture.getWidth() : 0, h = usable ? picture.getHeight() : 0;
    // drawn may be larger than the doubled picture, so it is cut to 2w by 2h; the rest of it gets
    // the background.
    const auto laid = drawn.getIntersection (drawn.withSize (2 * w, 2 * h)).getIntersection (area);

    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    const auto rowOf = [&out] (int y) { return reinterpret_cast<juce::PixelRGB*> (out.getLinePointer (y)); };
    const auto fill = [&background] (juce::PixelRGB* row, int from, int to)
    {
        for (int x = from; x < to; ++x)
            row[x].set (background);
    };

    if (laid.isEmpty())
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            fill (rowOf (y), area.getX(), area.getRight());

        return;
    }

    const auto w2 = 2 * w;
    // Each of the three slots takes two rows of w2 words, one for red and blue and one for alpha
    // and green.
    rows.resize ((size_t) (6 * w2));
    laidRow.resize ((size_t) laid.getWidth());

    // Three slots of spread picture rows; doubled row d mixes picture row d / 2 with the one
    // above (d even) or below (d odd), so going down a slot is reused three times.
    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
    int slotRow[3] = { -1, -1, -1 };
    const auto slotOf = [&] (int sourceY, int keep)
    {
        for (int s = 0; s < 3; ++s)
            if (slotRow[s] == sourceY)
                return s;

        // Takes the slot with the lowest picture row, which is no longer needed as y only grows,
        // but never the one in keep. Empty slots hold -1 and so go first.
        auto oldest = keep == 0 ? 1 : 0;

        for (int s = 0; s < 3; ++s)
            if (s != keep && slotRow[s] < slotRow[oldest])
                oldest = s;

        slotRow[oldest] = sourceY;
        spreadRow (reinterpret_cast<const std::uint32_t*> (source.getLinePointer (sourceY)), w,
                   rows.data() + (size_t) (2 * oldest) * (size_t) w2, rows.data() + (size_t) (2 * oldest + 1) * (size_t) w2);
        return oldest;
    };

    const auto backgroundEven = background.getEvenBytes();
    const auto backgroundGreen = (std::uint32_t) background.getGreen();
    // Where area cuts off the left of drawn, the spread rows are read from that many doubled
    // pixels in.
    const auto firstX = laid.getX() - drawn.getX(), n = laid.getWidth();
    auto* blended = laidRow.data();

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* row = rowOf (y);

        if (y < laid.getY() || y >= laid.getBottom())
        {
            fill (row, area.getX(), area.getRight());
            continue;
        }

        fill (row, area.getX(), laid.getX());
        fill (row, laid.getRight(), area.getRight());

        const auto d = y - drawn.getY(), sourceY = d / 2;
        // For d = 6 this pairs rows 3 and 2, for d = 7 rows 3 and 4. At the top and bottom edges a
        // row is its own neighbour.
        const auto neighbourY = (d & 1) == 0 ? juce::jmax (sourceY - 1, 0) : juce::jmin (sourceY + 1, h - 1);
        const auto c = slotOf (sourceY, -1);
        // Passing c keeps the row just found from being overwritten while its neighbour is spread.
        const auto nb = slotOf (neighbourY, c);
        const auto* cl = rows.data() + (size_t) (2 * c) * (size_t) w2 + firstX;
        const auto* ch = rows.data() + (size_t) (2 * c + 1) * (size_t) w2 + firstX;
        const auto* nl = rows.data() + (size_t) (2 * nb) * (size_t) w2 + firstX;
        const auto* nh = rows.data() + (size_t) (2 * nb + 1) * (size_t) w2 + firstX;

        const auto blend = ProcessorFeatures::hasAvx2 ? blendDoubledRowAvx2 : blendDoubledRowPlain;
        blend (cl, ch, nl, nh, backgroundEven, backgroundGreen, blended, n);

        // An RGB pixel is three bytes, blue first: each pixel but the last is stored as a whole
        // word whose top byte the next pixel then writes over.
        auto* dest = row + laid.getX();
        auto* bytes = reinterpret_cast<std::uint8_t*> (dest);
        static_assert (sizeof (juce::PixelRGB) == 3 && juce::PixelRGB::indexB == 0);

        for (int i = 0; i < n - 1; ++i)
            std::memcpy (bytes + 3 * i, blended + i, 4);

        // Three bytes only: a fourth would clear the blue of the pixel to the right, which already
        // has its background or lies outside area.
        dest[n - 1].setARGB (0xff, (juce::uint8) (blended[n - 1] >> 16), (juce::uint8) (blended[n - 1] >> 8),
                             (juce::uint8) blended[n - 1]);
    }
}

//==============================================================================
void PictureDoubler::spreadRow (const std::uint32_t* s, int w, std::uint32_t* low, std::uint32_t* high) const noexcept
{
    // Output pixel 2i sits a quarter pixel left of source pixel i, 2i + 1 a quarter right:
    // 3/4 of the pixel and 1/4 of its neighbour (edges repeat). Sums are kept x4.
    const auto spread = [s, low, high] (int i, std::uint32_t l, std::uint32_t r)
    {
        const auto c = s[i];
        // With a channel of 100 and 60 to its left, pixel 2i gets 3 * 100 + 60 = 360, four times
        // 90. Alpha is weighted like the colours, so the pixels stay premultiplied.
        const auto c3Low = 3u * (c & laneMask), c3High = 3u * ((c >> 8) & laneMask);
        low[2 * i]      = c3Low + (l & laneMask);
        high[2 * i]     = c3High + ((l >> 8) & laneMask);
        low[2 * i + 1]  = c3Low + (r & laneMask);
        high[2 * i + 1] = c3High + ((r >> 8) & laneMask);
    };

    if (w <= 0)
        return;

    spread (0, s[0], s[w > 1 ? 1 : 0]);

    for (int i = 1; i < w - 1; ++i)
        spread (i, s[i - 1], s[i + 1]);

    if (w > 1)
        spread (w - 1, s[w - 2], s[w - 1]);
}

const juce::Image& PictureDoubler::makeDoubled (const juce::Image& picture)
{
    const auto w2 = 2 * picture.getWidth(), h2 = 2 * picture.getHeight();

    // The image needs no clearing, as makeDoubledInto writes every pixel. The next call overwrites
    // or replaces it, so the picture returned is good only until then.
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

    // On a mismatch target stays as it was. The empty rectangle returned is also what a fully
    // transparent picture gives.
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
    // Row 0 goes in twice, as itself and as the row above it.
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

        // The slots change roles and nothing is copied; the freed one is overwritten at the start
        // of the next turn.
        const auto freed = previous;
        previous = current;
        current = next;
        next = freed;
    }

    return doubledCoverOf (coveredArea (source));
}
