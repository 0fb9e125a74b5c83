/*
 * Flattens a stack of layer pictures and an overlay into one picture, repainting only the areas
 * that went out of date. An update compares the layers, places and painting counts it is given
 * with those it kept from the last one, collects the stale rectangles, keeps the new state and
 * then repaints from it. The counts and sizes are read straight from the layers, so each layer
 * must be brought up to date before the update.
 */
#include "gui/look/KeptLayerStack.h"

#include <cstring>
#include <iterator>

void KeptLayerStack::reset()
{
    kept.clear();
    keptOverlay = {};
    picture = {};
}

void KeptLayerStack::update (juce::Point<int> size, const std::vector<Entry>& layers, const Overlay& overlay)
{
    // Forgetting the kept state is enough here: the next update with something to lay differs from
    // it and repaints whole, so the old pixels are not reused.
    if (size.x <= 0 || size.y <= 0 || (layers.empty() && ! overlay.picture.isValid()))
    {
        kept.clear();
        keptOverlay = {};
        return;
    }

    const juce::Rectangle<int> bounds (size.x, size.y);
    juce::RectangleList<int> stale;
    // The counts are compared first, which keeps `kept[i]` in range in the loop below.
    auto whole = ! picture.isValid() || picture.getWidth() != size.x || picture.getHeight() != size.y || kept.size() != layers.size()
              || ! (keptOverlay == overlay);

    for (size_t i = 0; ! whole && i < layers.size(); ++i)
        whole = ! (kept[i].entry == layers[i]);

    if (whole)
    {
        // The new image is left uncleared, because the repaint copies or clears every stale
        // rectangle before blending.
        if (! picture.isValid() || picture.getWidth() != size.x || picture.getHeight() != size.y)
            picture = juce::Image (juce::Image::ARGB, size.x, size.y, false, juce::SoftwareImageType());

        stale.add (bounds);
    }
    else
    {
        for (const auto& k : kept)
        {
            const auto& layerPicture = k.entry.layer->getPicture();
            const auto paintings = k.entry.layer->getNumPaintings();
            const auto pictureSize = juce::Point<int> (layerPicture.getWidth(), layerPicture.getHeight());

            if (paintings == k.paintings && pictureSize == k.pictureSize)
                continue;

            // One painting since: only what it painted; more, or a new size: all of the layer.
            const auto area = paintings == k.paintings + 1 && pictureSize == k.pictureSize
                                ? k.entry.layer->getLastPaintedPixels()
                                : juce::Rectangle<int> (juce::jmax (pictureSize.x, k.pictureSize.x), juce::jmax (pictureSize.y, k.pictureSize.y));

            // From the layer picture's pixels to the flattened picture's: with an offset of (20,
            // 0), a painted area at (5, 5) goes stale at (25, 5).
            stale.add ((area + k.entry.offset).getIntersection (k.entry.clip).getIntersection (bounds));
        }
    }

    // Replaced only after the comparison above, which needs the old state, and before the repaint,
    // which reads the new one.
    kept.clear();
    keptOverlay = overlay;

    for (const auto& e : layers)
        kept.push_back ({ e, e.layer->getNumPaintings(), { e.layer->getPicture().getWidth(), e.layer->getPicture().getHeight() } });

    if (! stale.isEmpty())
        repaint (stale);
}

void KeptLayerStack::repaint (const juce::RectangleList<int>& area)
{
    for (const auto& r : area)
    {
        pixelsRepainted += (juce::int64) r.getWidth() * r.getHeight();

        // An area within the lowest layer it meets is that layer's pixels (a picture blended over
        // a cleared one is itself): copied, with only the layers above it blended over them.
        const auto lowest = std::find_if (kept.cbegin(), kept.cend(), [&r] (const Kept& k) { return k.entry.clip.intersects (r); });
        auto first = kept.cbegin();

        // With layers A, B and C over an area inside A, A is copied and only B and C are blended.
        if (lowest != kept.cend() && copyFrom (lowest->entry, r))
            first = std::next (lowest);
        else
            picture.clear (r);

        // Each layer over the ones below it, as JUCE blends them over a backdrop.
        juce::Graphics g (picture);
        g.reduceClipRegion (r);

        for (auto k = first; k != kept.cend(); ++k)
        {
            if (! k->entry.clip.intersects (r))
                continue;

            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (k->entry.clip);
            g.drawImageAt (k->entry.layer->getPicture(), k->entry.offset.x, k->entry.offset.y);
        }

        // The overlay only where no layer lies: the layers carry it in their own pictures.
        if (keptOverlay.picture.isValid() && keptOverlay.area.intersects (r))
        {
            g.reduceClipRegion (keptOverlay.area);
            // Moved back by the offset: with (30, 10), the overlay's pixel (30, 10) lands on the
            // first pixel here.
            g.drawImageAt (keptOverlay.picture, -keptOverlay.offset.x, -keptOverlay.offset.y);
        }
    }
}

bool KeptLayerStack::copyFrom (const Entry& entry, juce::Rectangle<int> area)
{
    const auto& source = entry.layer->getPicture();
    const auto from = area - entry.offset;

    if (! entry.clip.contains (area) || ! source.getBounds().contains (from) || source.getFormat() != juce::Image::ARGB
         || picture.getFormat() != juce::Image::ARGB)
        return false;

    const juce::Image::BitmapData in (source, from.getX(), from.getY(), from.getWidth(), from.getHeight());
    juce::Image::BitmapData out (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Image::BitmapData::writeOnly);

    // Row by row, since the two images may have different line strides.
    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (out.getLinePointer (y), in.getLinePointer (y), (size_t) (area.getWidth() * out.pixelStride));

    return true;
}
