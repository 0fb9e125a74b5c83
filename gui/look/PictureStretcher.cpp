#include "gui/look/PictureStretcher.h"

#include <cmath>

namespace PictureStretcherPixels
{
    /** (a * (256 - f) + b * f) / 256 on the four 8-bit channels of two packed pixels, two
        channels per 32-bit multiply (each sum fits in 16 bits).
    */
    inline std::uint32_t blend (std::uint32_t a, std::uint32_t b, std::uint32_t f) noexcept
    {
        const auto g = 256u - f;
        const auto redBlue = (((a & 0x00ff00ffu) * g + (b & 0x00ff00ffu) * f) >> 8) & 0x00ff00ffu;
        const auto alphaGreen = (((a >> 8) & 0x00ff00ffu) * g + ((b >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u;
        return redBlue | alphaGreen;
    }

    /** A premultiplied pixel over an opaque background (its red and blue, and its green, as
        packed lanes): an opaque pixel, with no channel above 255.
    */
    inline std::uint32_t over (std::uint32_t p, std::uint32_t backgroundRedBlue, std::uint32_t backgroundGreen) noexcept
    {
        const auto inverse = 255u - (p >> 24);
        auto redBlue = (p & 0x00ff00ffu) + (((backgroundRedBlue * inverse + 0x00800080u) >> 8) & 0x00ff00ffu);
        auto green = ((p >> 8) & 0xffu) + ((backgroundGreen * inverse + 0x80u) >> 8);

        // A channel above its alpha (not premultiplied) could pass 255: held there.
        if ((redBlue & 0x01000100u) != 0)
            redBlue = (juce::jmin (0xffu, redBlue >> 16) << 16) | juce::jmin (0xffu, redBlue & 0x1ffu);

        green = juce::jmin (0xffu, green);
        return 0xff000000u | redBlue | (green << 8);
    }

    /** Where an output pixel's centre falls in the source: the left (or upper) source index and
        the weight of the next one, 0..256, edges clamped as JUCE's bilinear draw clamps them.
    */
    inline void sourcePosition (int outputIndex, int sourceSize, int outputSize, std::int32_t& index, std::uint32_t& weight) noexcept
    {
        const auto u = ((double) outputIndex + 0.5) * (double) sourceSize / (double) outputSize - 0.5;
        const auto clamped = juce::jlimit (0.0, (double) (sourceSize - 1), u);
        const auto i = juce::jmin ((int) clamped, sourceSize - 1);
        index = i;
        weight = i + 1 < sourceSize ? (std::uint32_t) juce::roundToInt ((clamped - (double) i) * 256.0) : 0u;
    }
}

void PictureStretcher::prepareColumns (int sourceWidth, int targetWidth)
{
    if (columnsFor == sourceWidth && columnsTo == targetWidth)
        return;

    columnIndex.resize ((size_t) targetWidth);
    columnWeight.resize ((size_t) targetWidth);

    for (int x = 0; x < targetWidth; ++x)
        PictureStretcherPixels::sourcePosition (x, sourceWidth, targetWidth, columnIndex[(size_t) x], columnWeight[(size_t) x]);

    columnsFor = sourceWidth;
    columnsTo = targetWidth;

    for (auto& b : rowBuffers)
        b.resize ((size_t) targetWidth);

    bufferRow[0] = bufferRow[1] = -1;
}

const std::uint32_t* PictureStretcher::stretchedRow (const juce::Image::BitmapData& source, int row, int keptRow)
{
    for (int k = 0; k < 2; ++k)
        if (bufferRow[k] == row)
            return rowBuffers[k].data();

    // Never over the row the caller still reads.
    const auto k = bufferRow[0] == keptRow ? 1 : bufferRow[1] == keptRow ? 0 : nextBuffer;
    nextBuffer = k ^ 1;
    bufferRow[k] = row;

    const auto* in = reinterpret_cast<const std::uint32_t*> (source.getLinePointer (row));
    const auto lastColumn = source.width - 1;
    auto* out = rowBuffers[k].data();
    const auto n = (int) rowBuffers[k].size();

    for (int x = 0; x < n; ++x)
    {
        const auto i = columnIndex[(size_t) x];
        out[x] = PictureStretcherPixels::over (PictureStretcherPixels::blend (in[i], in[juce::jmin (i + 1, lastColumn)], columnWeight[(size_t) x]),
                                               backgroundRedBlue, backgroundGreen);
    }

    return out;
}

void PictureStretcher::stretchInto (const juce::Image& picture, juce::Image& target, int width, int height,
                                    int firstRow, int lastRow, juce::Colour background)
{
    if (width <= 0 || height <= 0)
        return;

    if (! target.isValid() || target.getWidth() != width || target.getHeight() != height || target.getFormat() != juce::Image::RGB)
        target = juce::Image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());

    firstRow = juce::jlimit (0, height, firstRow);
    lastRow = juce::jlimit (firstRow, height, lastRow);

    if (! picture.isValid() || firstRow == lastRow)
        return;

    const auto argb = picture.getFormat() == juce::Image::ARGB ? picture : picture.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData source (argb, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dest (target, juce::Image::BitmapData::writeOnly);

    prepareColumns (source.width, width);
    bufferRow[0] = bufferRow[1] = -1;   // a new picture

    const auto bg = background.getPixelARGB().getNativeARGB();

    if ((bg & 0x00ff00ffu) != backgroundRedBlue || ((bg >> 8) & 0xffu) != backgroundGreen)
    {
        backgroundRedBlue = bg & 0x00ff00ffu;
        backgroundGreen = (bg >> 8) & 0xffu;
    }

    for (int y = firstRow; y < lastRow; ++y)
    {
        std::int32_t row;
        std::uint32_t fy;
        PictureStretcherPixels::sourcePosition (y, source.height, height, row, fy);

        const auto* upper = stretchedRow (source, row, -1);
        const auto* lower = fy > 0 ? stretchedRow (source, row + 1, row) : upper;
        auto* out = reinterpret_cast<juce::PixelRGB*> (dest.getLinePointer (y));

        // The stretched rows are opaque already: a blend of the two, written as RGB.
        for (int x = 0; x < width; ++x)
        {
            const auto p = PictureStretcherPixels::blend (upper[x], lower[x], fy);
            out[x].setARGB (255, (juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p);
        }
    }
}

void PictureStretcher::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area, juce::Colour background)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixels = (area * scale).toNearestInt();

    if (pixels.isEmpty() || ! picture.isValid())
        return;

    // The rows of the physical picture that the clip reaches.
    const auto clip = (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer().getIntersection (pixels);

    if (clip.isEmpty())
        return;

    stretchInto (picture, stretched, pixels.getWidth(), pixels.getHeight(),
                 clip.getY() - pixels.getY(), clip.getBottom() - pixels.getY(), background);

    // Brought back through the inverse scale, the picture lands on whole physical pixels: a blit.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (stretched, juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY())
                                                           .scaled (1.0f / scale));
}
