#include "gui/look/EdgeFadeFilter.h"

#include "core/dsp/ProcessorFeatures.h"
#include "framework/state/MySharedData.h"
#include "gui/look/DirectPixelRenderer.h"
#include "gui/look/PixelOver.h"

EdgeFadeFilter::EdgeFadeFilter (float fadeFraction)
    : fade (fadeFraction),
      sharedData (MySharedData::getInstance())
{
}

EdgeFadeFilter::~EdgeFadeFilter() = default;

int EdgeFadeFilter::getBorderSize (int width, int height, float fadeFraction) noexcept
{
    return juce::jmin ((int) ((float) width * fadeFraction), (int) ((float) height * fadeFraction), 40);
}

const juce::Image& EdgeFadeFilter::getMask (int width, int height)
{
    if (! mask.isValid() || width != maskWidth || height != maskHeight || fade != maskFade)
        buildMask (width, height);

    return mask;
}

void EdgeFadeFilter::buildMask (int width, int height)
{
    mask = juce::Image (juce::Image::SingleChannel, juce::jmax (1, width), juce::jmax (1, height), true, juce::SoftwareImageType());
    maskWidth = width;
    maskHeight = height;
    maskFade = fade;

    auto texture = sharedData->getEdgeFadeTexture();

    if (! texture.isValid())
        texture = MySharedData::makeEdgeFadeTexture();

    const auto a = juce::jmax (0, getBorderSize (width, height, fade));
    const auto innerW = juce::jmax (0, width - 2 * a), innerH = juce::jmax (0, height - 2 * a);
    constexpr int c = 16, mid = 96, far = 112;

    juce::Graphics g (mask);
    g.setColour (juce::Colours::white);

    const auto slice = [&] (int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
    {
        if (dw > 0 && dh > 0)
            g.drawImage (texture, dx, dy, dw, dh, sx, sy, sw, sh, true);
    };

    slice (0,         0,          a,      a,      0,   0,   c,   c);
    slice (a + innerW, 0,         a,      a,      far, 0,   c,   c);
    slice (0,         a + innerH, a,      a,      0,   far, c,   c);
    slice (a + innerW, a + innerH, a,     a,      far, far, c,   c);
    slice (a,         0,          innerW, a,      c,   0,   mid, c);
    slice (a,         a + innerH, innerW, a,      c,   far, mid, c);
    slice (0,         a,          a,      innerH, 0,   c,   c,   mid);
    slice (a + innerW, a,         a,      innerH, far, c,   c,   mid);
    slice (a,         a,          innerW, innerH, c,   c,   mid, mid);
}

namespace
{
    /** Scales the four 8-bit channels of premultiplied pixels by (m + 1) / 256, two channels per
        32-bit multiply (each product fits in 16 bits): m = 0 clears a pixel, m = 255 keeps it.
    */
    void scaleRow (const juce::uint32* source, const juce::uint8* mask, juce::uint32* dest, int numPixels) noexcept
    {
        for (int x = 0; x < numPixels; ++x)
        {
            const auto p = source[x];
            const auto f = (juce::uint32) mask[x] + 1u;
            const auto redBlue = (((p & 0x00ff00ffu) * f) >> 8) & 0x00ff00ffu;
            const auto alphaGreen = (((p >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u;
            dest[x] = redBlue | alphaGreen;
        }
    }

    /** scaleRow of `over` laid on the source, pixel by pixel in one pass. */
    [[gnu::always_inline]] inline void scaleLaidPixels (const juce::uint32* __restrict source, const juce::uint32* __restrict over,
                                                        const juce::uint8* __restrict mask, juce::uint32* __restrict dest, int numPixels) noexcept
    {
        for (int x = 0; x < numPixels; ++x)
        {
            const auto p = PixelOver::over (source[x], over[x]);
            const auto f = (juce::uint32) mask[x] + 1u;
            const auto redBlue = (((p & 0x00ff00ffu) * f) >> 8) & 0x00ff00ffu;
            const auto alphaGreen = (((p >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u;
            dest[x] = redBlue | alphaGreen;
        }
    }

    /** PixelARGB::blend over a row, on plain words (the same bits, several pixels at once). */
    [[gnu::always_inline]] inline void blendPixels (juce::uint32* __restrict under, const juce::uint32* __restrict top, int width) noexcept
    {
        for (int i = 0; i < width; ++i)
            under[i] = PixelOver::over (under[i], top[i]);
    }

   #if defined (__x86_64__) || defined (__i386__)
    // The same loops built for AVX2 as well (eight pixels at a time: their 32-bit multiplies
    // need it), chosen when the processor has it: the same bits either way.
    __attribute__ ((target ("avx2"))) void scaleLaidRowAvx2 (const juce::uint32* source, const juce::uint32* over, const juce::uint8* mask,
                                                            juce::uint32* dest, int numPixels) noexcept
    {
        scaleLaidPixels (source, over, mask, dest, numPixels);
    }

    __attribute__ ((target ("avx2"))) void blendRowAvx2 (juce::uint32* under, const juce::uint32* top, int width) noexcept
    {
        blendPixels (under, top, width);
    }
   #else
    void scaleLaidRowAvx2 (const juce::uint32*, const juce::uint32*, const juce::uint8*, juce::uint32*, int) noexcept {}
    void blendRowAvx2 (juce::uint32*, const juce::uint32*, int) noexcept {}
   #endif

    void scaleLaidRow (const juce::uint32* source, const juce::uint32* over, const juce::uint8* mask, juce::uint32* dest, int numPixels) noexcept
    {
        if (ProcessorFeatures::hasAvx2)
            scaleLaidRowAvx2 (source, over, mask, dest, numPixels);
        else
            scaleLaidPixels (source, over, mask, dest, numPixels);
    }

    /** Lays the kept faded picture over a window's pixels, as JUCE's blit of it would. */
    struct FadedWriter : public DirectPixelRenderer::SpanWriter
    {
        explicit FadedWriter (const juce::Image& faded) : data (faded, juce::Image::BitmapData::readOnly) {}

        void write (juce::PixelARGB* dest, int x, int y, int width, int coverage) noexcept override
        {
            // JUCE blends a whole pixel's span without scaling the picture's pixels, a partly
            // covered one with the coverage.
            if (coverage >= 0xfe)
            {
                blendRow (dest, data.getPixelPointer (x, y), width);
                return;
            }

            const auto* src = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));

            for (int i = 0; i < width; ++i)
                dest[i].blend (src[i], (juce::uint32) coverage);
        }

        static void blendRow (void* destPixels, const void* srcPixels, int width) noexcept
        {
            auto* under = static_cast<juce::uint32*> (destPixels);
            const auto* top = static_cast<const juce::uint32*> (srcPixels);

            if (ProcessorFeatures::hasAvx2)
                blendRowAvx2 (under, top, width);
            else
                blendPixels (under, top, width);
        }

        const juce::Image::BitmapData data;
    };
}

void EdgeFadeFilter::fadeInto (const juce::Image& source, juce::Image& dest)
{
    fadeInto (source, dest, source.getBounds());
}

void EdgeFadeFilter::fadeInto (const juce::Image& source, juce::Image& dest, juce::Rectangle<int> area)
{
    const auto w = source.getWidth(), h = source.getHeight();

    if (! dest.isValid() || dest.getWidth() != w || dest.getHeight() != h || dest.getFormat() != juce::Image::ARGB)
    {
        dest = juce::Image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
        area = source.getBounds();   // a new picture has nothing kept outside the area
    }

    area = area.getIntersection (source.getBounds());

    if (area.isEmpty())
        return;

    auto argbSource = source;

    if (source.getFormat() != juce::Image::ARGB)
        argbSource = source.convertedToFormat (juce::Image::ARGB);

    const juce::Image::BitmapData maskData (getMask (w, h), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData from (argbSource, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (dest, juce::Image::BitmapData::writeOnly);
    const auto x = area.getX();

    for (int y = area.getY(); y < area.getBottom(); ++y)
        scaleRow (reinterpret_cast<const juce::uint32*> (from.getPixelPointer (x, y)), maskData.getPixelPointer (x, y),
                  reinterpret_cast<juce::uint32*> (to.getPixelPointer (x, y)), area.getWidth());
}

void EdgeFadeFilter::fadeLaidInto (const juce::Image& source, const juce::Image& over, juce::Image& dest, juce::Rectangle<int> area)
{
    const auto w = source.getWidth(), h = source.getHeight();

    if (! dest.isValid() || dest.getWidth() != w || dest.getHeight() != h || dest.getFormat() != juce::Image::ARGB)
    {
        dest = juce::Image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
        area = source.getBounds();
    }

    area = area.getIntersection (source.getBounds());

    if (area.isEmpty())
        return;

    const juce::Image::BitmapData maskData (getMask (w, h), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData laid (over, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (dest, juce::Image::BitmapData::writeOnly);
    const auto x = area.getX();

    for (int y = area.getY(); y < area.getBottom(); ++y)
        scaleLaidRow (reinterpret_cast<const juce::uint32*> (from.getPixelPointer (x, y)), reinterpret_cast<const juce::uint32*> (laid.getPixelPointer (x, y)),
                      maskData.getPixelPointer (x, y), reinterpret_cast<juce::uint32*> (to.getPixelPointer (x, y)), area.getWidth());
}

void EdgeFadeFilter::showFaded (juce::Graphics& g, float scale, const juce::RectangleList<int>& region, const juce::Image& laidOver)
{
    // The painting's pixels and the laid picture's, one to one.
    const auto lays = laidOver.isValid() && laidOver.getBounds() == unfaded.getBounds() && laidOver.getFormat() == juce::Image::ARGB
                       && unfaded.getFormat() == juce::Image::ARGB;
    jassert (lays || ! laidOver.isValid());

    for (const auto& area : region)
    {
        const auto pixels = (area.toFloat() * scale).getSmallestIntegerContainer().expanded (1);

        if (lays)
            fadeLaidInto (unfaded, laidOver, faded, pixels);
        else
            fadeInto (unfaded, faded, pixels);
    }

    if (! faded.isValid())
        return;

    if (FadedWriter writer (faded); DirectPixelRenderer::writeSpans (g, { faded.getWidth(), faded.getHeight() }, scale, writer))
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageAt (faded, 0, 0);
}

juce::Rectangle<int> EdgeFadeFilter::startFadedPainting (juce::Rectangle<int> bounds, float scale, juce::Rectangle<int> clip)
{
    // The size JUCE gives a component effect's picture.
    const auto size = bounds.withZeroOrigin() * scale;

    if (size.isEmpty() || bounds.isEmpty() || ! (scale > 0.0f))
        return {};

    if (! unfaded.isValid() || unfaded.getWidth() != size.getWidth() || unfaded.getHeight() != size.getHeight())
        unfaded = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());

    // The pixels the fade reads (a pixel wider than the clip, as applyEffect fades them), and a
    // pixel more against rounding.
    const auto pixels = (clip.toFloat() * scale).getSmallestIntegerContainer().expanded (2).getIntersection (unfaded.getBounds());
    unfaded.clear (pixels);
    return pixels;
}

juce::RectangleList<int> EdgeFadeFilter::startFadedPainting (juce::Rectangle<int> bounds, float scale, const juce::RectangleList<int>& region)
{
    juce::RectangleList<int> pixels;

    for (const auto& area : region)
    {
        const auto painted = startFadedPainting (bounds, scale, area);

        if (! painted.isEmpty())
            pixels.add (painted);
    }

    return pixels;
}

void EdgeFadeFilter::applyEffect (juce::Image& sourceImage, juce::Graphics& destContext, float, float alpha)
{
    // The context is in the image's pixels here; whatever lies outside its clip is never shown,
    // so only the clipped part (a pixel wider, against rounding) is faded again.
    fadeInto (sourceImage, faded, destContext.getClipBounds().expanded (1));
    destContext.setOpacity (alpha);

    // The picture holds the physical pixels: under a scale that puts the component's corner a
    // fraction off a whole pixel, a nearest-pixel copy keeps it as sharp as painted, where the
    // default resampling would blend every pixel with its neighbours, at many times the cost.
    destContext.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    destContext.drawImageAt (faded, 0, 0);
}
