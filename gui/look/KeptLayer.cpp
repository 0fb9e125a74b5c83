#include "gui/look/KeptLayer.h"

#include "gui/look/DirectPixelRenderer.h"

#include <cmath>

KeptLayer* KeptLayer::of (juce::Component& c) noexcept
{
    return dynamic_cast<KeptLayer*> (c.getCachedComponentImage());
}

bool KeptLayer::invalidateAll()
{
    validArea.clear();
    return true;
}

bool KeptLayer::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void KeptLayer::releaseResources()
{
    picture = {};
    validArea.clear();
}

void KeptLayer::setOverlay (KeptOverlay* o) noexcept
{
    overlay = o;
    carriedVersion.reset();
    validArea.clear();
}

std::optional<KeptOverlay::Placement> KeptLayer::findPlacement (float scale) const
{
    if (overlay == nullptr)
        return std::nullopt;

    return KeptOverlay::placementOf (owner, overlay->getOverlayOwner(), scale);
}

juce::Rectangle<int> KeptLayer::getOverlaidPixels (juce::uint64 overlayVersion, float scale) const
{
    if (carriedVersion != overlayVersion || keptScale != scale || ! picture.isValid())
        return {};

    const auto place = findPlacement (scale);
    return place.has_value() && *place == carried ? carried.pixels : juce::Rectangle<int>();
}

void KeptLayer::bringUpToDate (float scale)
{
    const auto pw = (int) std::ceil ((float) owner.getWidth() * scale), ph = (int) std::ceil ((float) owner.getHeight() * scale);

    if (pw <= 0 || ph <= 0)
        return;

    if (! picture.isValid() || picture.getWidth() != pw || picture.getHeight() != ph || keptScale != scale)
    {
        picture = juce::Image (juce::Image::ARGB, pw, ph, true, juce::SoftwareImageType());
        keptScale = scale;
        validArea.clear();
    }

    // The overlay to carry now, if any: a new one, or a new place under it, paints it all again.
    juce::Image overlayPicture;
    std::optional<juce::uint64> version;
    KeptOverlay::Placement place;

    if (const auto found = findPlacement (scale); found.has_value() && ! found->pixels.isEmpty())
    {
        juce::uint64 v = 0;
        overlayPicture = overlay->getOverlayPicture (scale, v);

        if (overlayPicture.isValid())
        {
            version = v;
            place = *found;
        }
    }

    if (version != carriedVersion || (version.has_value() && place != carried))
    {
        carriedVersion = version;
        carried = place;
        validArea.clear();
    }

    if (! validArea.containsRectangle (owner.getLocalBounds()))
        paintInvalidAreas (scale, version.has_value() ? overlayPicture : juce::Image());
}

void KeptLayer::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    bringUpToDate (scale);

    if (! picture.isValid() || keptScale != scale)
        return;

    const auto laid = backdrop != nullptr ? backdrop->getPixelsLaidBy (*this, g) : juce::Rectangle<int>();

    const juce::Graphics::ScopedSaveState state (g);

    if (! laid.isEmpty())
    {
        // Nothing left to blend when the backdrop laid every pixel of the picture this paint reaches.
        const auto reached = (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer().getIntersection (picture.getBounds());

        if (laid.contains (reached))
            return;

        // In units of half a physical pixel, the area reaches half a pixel past its edges: the
        // renderer leaves out the whole pixels inside, exactly these.
        const auto halfPixels = scale * 2.0f;
        g.addTransform (juce::AffineTransform::scale (1.0f / halfPixels));
        g.excludeClipRegion ({ laid.getX() * 2 - 1, laid.getY() * 2 - 1, laid.getWidth() * 2 + 2, laid.getHeight() * 2 + 2 });
        g.addTransform (juce::AffineTransform::scale (halfPixels));
    }

    g.setOpacity (owner.getAlpha());
    drawPhysicalPicture (g, picture, scale);
}

void KeptLayer::drawPhysicalPicture (juce::Graphics& g, const juce::Image& picture, float scale)
{
    if (scale == 1.0f)
    {
        g.drawImageAt (picture, 0, 0);
        return;
    }

    // The picture holds the physical pixels: brought back through the inverse scale it lands on
    // whole pixels (or a fraction off them, where a nearest-pixel copy is what is wanted).
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale));
}

void KeptLayer::paintInvalidAreas (float scale, const juce::Image& overlayPicture)
{
    juce::RectangleList<int> invalid (owner.getLocalBounds());
    invalid.subtract (validArea);

    // Whole physical pixels around each area: the edges are painted again, as they were.
    juce::RectangleList<int> pixels;

    for (const auto& r : invalid)
        pixels.addWithoutMerging ((r.toFloat() * scale).getSmallestIntegerContainer().getIntersection (picture.getBounds()));

    lastPainted = pixels.getBounds();

    for (const auto& r : pixels)
        picture.clear (r);

    {
        // Through the renderer of a window's image: a view that writes its pixels itself (a
        // faded picture, a kept painting) writes them into the picture the same way.
        DirectPixelRenderer renderer (picture, {}, juce::RectangleList<int> (picture.getBounds()));
        juce::Graphics kept (renderer);
        kept.reduceClipRegion (pixels);

        {
            const juce::Graphics::ScopedSaveState state (kept);
            kept.addTransform (juce::AffineTransform::scale (scale));
            owner.paintEntireComponent (kept, true);
        }

        if (overlayPicture.isValid())
        {
            kept.reduceClipRegion (carried.pixels - carried.offset);
            kept.drawImageAt (overlayPicture, -carried.offset.x, -carried.offset.y);
        }
    }

    validArea = owner.getLocalBounds();
    ++numPaintings;
}
