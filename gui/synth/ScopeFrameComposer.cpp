#include "gui/synth/ScopeFrameComposer.h"

#include <cmath>

namespace
{
    /** Where the frame is drawn: over the scope less a pixel each side (logical pixels). */
    juce::Rectangle<float> frameAreaOf (const ScopeFrameComposer::Layout& layout) noexcept
    {
        return { 1.0f, 1.0f, (float) layout.size.x - 2.0f, (float) layout.size.y - 2.0f };
    }
}

juce::Point<int> ScopeFrameComposer::Layout::getPhysicalSize() const noexcept
{
    return { (int) std::ceil ((float) size.x * scale), (int) std::ceil ((float) size.y * scale) };
}

bool ScopeFrameComposer::Layout::isEmpty() const noexcept
{
    const auto physical = getPhysicalSize();
    return scale <= 0.0f || physical.x <= 0 || physical.y <= 0;
}

juce::Rectangle<int> ScopeFrameComposer::frameToScope (juce::Rectangle<int> area, juce::Point<int> frameSize,
                                                       juce::Point<int> scopeSize) noexcept
{
    if (area.isEmpty() || frameSize.x <= 0 || frameSize.y <= 0)
        return {};

    // The frame is drawn over the scope less a pixel each side; a scaled draw blends each frame
    // pixel into its neighbours' places, so a margin covers them.
    const auto sx = ((float) scopeSize.x - 2.0f) / (float) frameSize.x;
    const auto sy = ((float) scopeSize.y - 2.0f) / (float) frameSize.y;
    const auto r = juce::Rectangle<float> (1.0f + (float) area.getX() * sx, 1.0f + (float) area.getY() * sy,
                                           (float) area.getWidth() * sx, (float) area.getHeight() * sy);

    return r.expanded (sx + 2.0f, sy + 2.0f).getSmallestIntegerContainer()
            .getIntersection ({ 0, 0, scopeSize.x, scopeSize.y });
}

bool ScopeFrameComposer::stretches (const Layout& layout, juce::Point<int> frameSize) noexcept
{
    // What compose decides as it draws the frame over the scope less a pixel each side.
    const auto frameArea = frameAreaOf (layout);
    return ! PictureDoubler::canDouble (layout.scale, frameSize.x, frameSize.y, frameArea);
}

void ScopeFrameComposer::beginRows (const Layout& layout, const juce::Image::BitmapData& frame)
{
    // Where compose stretches the frame: over the scope less a pixel each side, at the nearest
    // whole physical pixels; the background around it.
    const auto physical = layout.getPhysicalSize();
    const auto frameArea = frameAreaOf (layout);
    const auto framePixels = (frameArea * layout.scale).toNearestInt().getIntersection ({ 0, 0, physical.x, physical.y });

    rowStretcher.beginRows (frame, framePixels, physical.x, juce::Colour (layout.background));
}

void ScopeFrameComposer::compose (juce::Image& picture, const Layout& layout, juce::Rectangle<int> area, const juce::Image& frame)
{
    if (layout.isEmpty())
        return;

    const auto physical = layout.getPhysicalSize();

    if (! picture.isValid() || picture.getWidth() != physical.x || picture.getHeight() != physical.y
         || picture.getFormat() != juce::Image::RGB)
        picture = juce::Image (juce::Image::RGB, physical.x, physical.y, false, juce::SoftwareImageType());

    const juce::Rectangle<int> scope (0, 0, layout.size.x, layout.size.y);
    const auto pixels = (area.getIntersection (scope).toFloat() * layout.scale).getSmallestIntegerContainer()
                            .getIntersection (picture.getBounds());

    if (pixels.isEmpty())
        return;

    const auto background = juce::Colour (layout.background);
    const auto frameArea = frameAreaOf (layout);

    // Doubled (the layout's pixels are the scope's own, twice the frame's): only the rows asked
    // are doubled, straight over the background into the picture.
    if (! frame.isValid() || (frame.getFormat() == juce::Image::ARGB
                               && PictureDoubler::canDouble (layout.scale, frame.getWidth(), frame.getHeight(), frameArea)))
    {
        doubler.layDoubledOver (frame, picture, frameArea.toNearestInt(), pixels, background.getPixelARGB());
        return;
    }

    juce::Graphics g (picture);
    g.reduceClipRegion (pixels);
    g.addTransform (juce::AffineTransform::scale (layout.scale));

    // The stretched frame is opaque: only the border around it (and a pixel under its edge,
    // against rounding) takes the background first.
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (frameArea.toNearestInt().reduced (1));
        g.fillAll (background);
    }

    // Then the frame's rows, stretched straight into the part of the picture it covers.
    const auto framePixels = (frameArea * layout.scale).toNearestInt().getIntersection (picture.getBounds());
    const auto rows = pixels.getIntersection (framePixels);

    if (rows.isEmpty())
        return;

    auto target = picture.getClippedImage (framePixels);
    stretcher.stretchInto (frame, target, framePixels.getWidth(), framePixels.getHeight(),
                           rows.getY() - framePixels.getY(), rows.getBottom() - framePixels.getY(), background);
}
