#include "gui/look/PictureStretcher.h"

#include "core/dsp/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define MORVEL_STRETCH_AVX2 1
 #define MORVEL_STRETCH_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#else
 #define MORVEL_STRETCH_AVX2 0
#endif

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

    /** An output row: two stretched (opaque) rows blended by the lower one's weight f (0..256),
        written as RGB over columns from..to-1.
    */
    inline void blendRowsToRgb (const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t f,
                                juce::PixelRGB* out, int from, int to) noexcept
    {
        for (int x = from; x < to; ++x)
        {
            const auto p = blend (upper[x], lower[x], f);
            out[x].setARGB (255, (juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p);
        }
    }

    /** A stretched source row over the background: each output pixel the blend of its two
        source pixels by its column's weight, laid over the background (opaque).
    */
    inline void stretchRow (const std::uint32_t* in, int lastColumn, const std::int32_t* index, const std::uint32_t* weight,
                            std::uint32_t* out, int from, int to, std::uint32_t backgroundRedBlue, std::uint32_t backgroundGreen) noexcept
    {
        for (int x = from; x < to; ++x)
        {
            const auto i = index[x];
            out[x] = over (blend (in[i], in[juce::jmin (i + 1, lastColumn)], weight[x]), backgroundRedBlue, backgroundGreen);
        }
    }

   #if MORVEL_STRETCH_AVX2
    /** blendRowsToRgb eight pixels at a time: each channel (a * (256 - f) + b * f) / 256 in 16-bit
        lanes (the sum fits: at most 255 * 256), which is what blend works out two channels per
        32-bit lane, so the result is the same to the bit.
    */
    MORVEL_STRETCH_AVX2_FUNCTION void blendRowsToRgbAvx2 (const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t f,
                                                         juce::PixelRGB* out, int from, int to) noexcept
    {
        const auto weightLower = _mm256_set1_epi16 ((short) f);
        const auto weightUpper = _mm256_set1_epi16 ((short) (256u - f));
        const auto zero = _mm256_setzero_si256();

        // The blue, green and red bytes of each pixel, in a pixel's RGB order in memory.
        const auto rgbBytes = _mm256_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                                0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        auto* bytes = reinterpret_cast<std::uint8_t*> (out);
        auto x = from;

        // Each half writes 16 bytes for the 12 of its four pixels: the loop stops where the last
        // of those would pass the end of the row.
        for (; x + 10 <= to; x += 8)
        {
            const auto a = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (upper + x));
            const auto b = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lower + x));
            const auto low = _mm256_srli_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (a, zero), weightUpper),
                                                                  _mm256_mullo_epi16 (_mm256_unpacklo_epi8 (b, zero), weightLower)), 8);
            const auto high = _mm256_srli_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (a, zero), weightUpper),
                                                                   _mm256_mullo_epi16 (_mm256_unpackhi_epi8 (b, zero), weightLower)), 8);
            const auto rgb = _mm256_shuffle_epi8 (_mm256_packus_epi16 (low, high), rgbBytes);

            _mm_storeu_si128 (reinterpret_cast<__m128i*> (bytes + 3 * x), _mm256_castsi256_si128 (rgb));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (bytes + 3 * x + 12), _mm256_extracti128_si256 (rgb, 1));
        }

        blendRowsToRgb (upper, lower, f, out, x, to);
    }

    /** Two pixels' channels a and c (16-bit lanes, four to a pixel) blended by the weights w
        (the share of c, 0..256), then laid over the background's channels.
    */
    MORVEL_STRETCH_AVX2_FUNCTION inline __m256i blendOverAvx2 (__m256i background, __m256i a, __m256i c, __m256i w) noexcept
    {
        const auto maxChannel = _mm256_set1_epi16 (255);
        const auto p = _mm256_srli_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (a, _mm256_sub_epi16 (_mm256_set1_epi16 (256), w)),
                                                            _mm256_mullo_epi16 (c, w)), 8);
        const auto alpha = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (p, 0xff), 0xff);
        const auto under = _mm256_srli_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (background, _mm256_sub_epi16 (maxChannel, alpha)),
                                                                _mm256_set1_epi16 (128)), 8);
        return _mm256_min_epu16 (_mm256_add_epi16 (p, under), maxChannel);
    }

    /** stretchRow eight pixels at a time, each channel in a 16-bit lane: the blend as in
        blendRowsToRgbAvx2, then the background scaled by what the pixel leaves of it, rounded,
        added and held at 255, as over works it out two channels per 32-bit lane.
    */
    MORVEL_STRETCH_AVX2_FUNCTION void stretchRowAvx2 (const std::uint32_t* in, int lastColumn, const std::int32_t* index,
                                                     const std::uint32_t* weight, std::uint32_t* out, int n,
                                                     std::uint32_t backgroundRedBlue, std::uint32_t backgroundGreen) noexcept
    {
        const auto zero = _mm256_setzero_si256();
        const auto last = _mm256_set1_epi32 (lastColumn);
        const auto one = _mm256_set1_epi32 (1);
        const auto opaque = _mm256_set1_epi32 ((int) 0xff000000u);

        // The background's blue, green and red (and no alpha) in a pixel's four lanes.
        const auto b = (short) (backgroundRedBlue & 0xffu), g = (short) backgroundGreen, r = (short) (backgroundRedBlue >> 16);
        const auto background = _mm256_setr_epi16 (b, g, r, 0, b, g, r, 0, b, g, r, 0, b, g, r, 0);
        const auto* source = reinterpret_cast<const int*> (in);

        int x = 0;

        for (; x + 8 <= n; x += 8)
        {
            const auto i = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (index + x));
            const auto first = index[x];
            __m256i a, c;

            // A picture grown enough reads the eight pixels' pairs from eight source pixels in a
            // row (none past the last): picked from one load, cheaper than gathering them.
            if (index[x + 7] + 1 - first < 8 && first + 7 <= lastColumn)
            {
                const auto pixels = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + first));
                const auto offsets = _mm256_sub_epi32 (i, _mm256_set1_epi32 (first));
                a = _mm256_permutevar8x32_epi32 (pixels, offsets);
                c = _mm256_permutevar8x32_epi32 (pixels, _mm256_add_epi32 (offsets, one));
            }
            else
            {
                a = _mm256_i32gather_epi32 (source, i, 4);
                c = _mm256_i32gather_epi32 (source, _mm256_min_epi32 (_mm256_add_epi32 (i, one), last), 4);
            }

            // Each pixel's weight in its four 16-bit lanes.
            const auto w = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (weight + x));
            const auto w2 = _mm256_or_si256 (w, _mm256_slli_epi32 (w, 16));

            const auto low = blendOverAvx2 (background, _mm256_unpacklo_epi8 (a, zero), _mm256_unpacklo_epi8 (c, zero), _mm256_unpacklo_epi32 (w2, w2));
            const auto high = blendOverAvx2 (background, _mm256_unpackhi_epi8 (a, zero), _mm256_unpackhi_epi8 (c, zero), _mm256_unpackhi_epi32 (w2, w2));
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + x), _mm256_or_si256 (_mm256_packus_epi16 (low, high), opaque));
        }

        stretchRow (in, lastColumn, index, weight, out, x, n, backgroundRedBlue, backgroundGreen);
    }

   #endif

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

void PictureStretcher::prepareColumns (int sourceWidth, int areaLeft, int areaWidth, int targetWidth)
{
    if (columnsFor == sourceWidth && columnsLeft == areaLeft && columnsTo == areaWidth && columnsWide == targetWidth)
        return;

    columnIndex.resize ((size_t) areaWidth);
    columnWeight.resize ((size_t) areaWidth);

    for (int x = 0; x < areaWidth; ++x)
        PictureStretcherPixels::sourcePosition (x, sourceWidth, areaWidth, columnIndex[(size_t) x], columnWeight[(size_t) x]);

    columnsFor = sourceWidth;
    columnsLeft = areaLeft;
    columnsTo = areaWidth;
    columnsWide = targetWidth;

    // The columns beside the area hold the background for good; the stretch writes the rest.
    for (auto* row : { &rowBuffers[0], &rowBuffers[1], &backgroundRow })
        row->assign ((size_t) targetWidth, backgroundPixel);

    bufferRow[0] = bufferRow[1] = -1;
}

void PictureStretcher::setBackground (juce::Colour background)
{
    const auto bg = background.getPixelARGB().getNativeARGB();
    const auto pixel = 0xff000000u | bg;

    if (pixel == backgroundPixel)
        return;

    backgroundRedBlue = bg & 0x00ff00ffu;
    backgroundGreen = (bg >> 8) & 0xffu;
    backgroundPixel = pixel;

    // What the rows hold was laid over the last background.
    for (auto* row : { &rowBuffers[0], &rowBuffers[1], &backgroundRow })
        std::fill (row->begin(), row->end(), pixel);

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
    auto* out = rowBuffers[k].data() + columnsLeft;
    const auto n = columnsTo;

   #if MORVEL_STRETCH_AVX2
    if (ProcessorFeatures::hasAvx2)
    {
        PictureStretcherPixels::stretchRowAvx2 (in, lastColumn, columnIndex.data(), columnWeight.data(), out, n,
                                                backgroundRedBlue, backgroundGreen);
        return rowBuffers[k].data();
    }
   #endif

    PictureStretcherPixels::stretchRow (in, lastColumn, columnIndex.data(), columnWeight.data(), out, 0, n,
                                        backgroundRedBlue, backgroundGreen);
    return rowBuffers[k].data();
}

void PictureStretcher::beginRows (const juce::Image::BitmapData& picture, juce::Rectangle<int> area, int targetWidth,
                                  juce::Colour background)
{
    area = area.getIntersection ({ 0, area.getY(), targetWidth, area.getHeight() });
    setBackground (background);
    prepareColumns (picture.width, area.getX(), area.getWidth(), targetWidth);
    bufferRow[0] = bufferRow[1] = -1;   // a new picture
    rowSource = &picture;
    rowArea = area;
}

PictureStretcher::Rows PictureStretcher::rowsAt (int y) noexcept
{
    if (rowSource == nullptr || rowArea.isEmpty() || y < rowArea.getY() || y >= rowArea.getBottom() || rowSource->height <= 0)
        return { backgroundRow.data(), backgroundRow.data(), 0 };

    std::int32_t row;
    std::uint32_t fy;
    PictureStretcherPixels::sourcePosition (y - rowArea.getY(), rowSource->height, rowArea.getHeight(), row, fy);

    const auto* upper = stretchedRow (*rowSource, row, -1);
    const auto* lower = fy > 0 ? stretchedRow (*rowSource, row + 1, row) : upper;
    return { upper, lower, fy };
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

    beginRows (source, { 0, 0, width, height }, width, background);

    for (int y = firstRow; y < lastRow; ++y)
    {
        const auto rows = rowsAt (y);
        auto* out = reinterpret_cast<juce::PixelRGB*> (dest.getLinePointer (y));

        // The stretched rows are opaque already: a blend of the two, written as RGB.
       #if MORVEL_STRETCH_AVX2
        if (dest.pixelStride == 3 && ProcessorFeatures::hasAvx2)
        {
            PictureStretcherPixels::blendRowsToRgbAvx2 (rows.upper, rows.lower, rows.weight, out, 0, width);
            continue;
        }
       #endif

        PictureStretcherPixels::blendRowsToRgb (rows.upper, rows.lower, rows.weight, out, 0, width);
    }

    rowSource = nullptr;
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
