#include "gui/look/KeptLayerStack.h"

void KeptLayerStack::reset()
{
    kept.clear();
    keptOverlay = {};
    picture = {};
}

void KeptLayerStack::update (juce::Point<int> size, const std::vector<Entry>& layers, const Overlay& overlay)
{
    if (size.x <= 0 || size.y <= 0 || (layers.empty() && ! overlay.picture.isValid()))
    {
        kept.clear();
        keptOverlay = {};
        return;
    }

    const juce::Rectangle<int> bounds (size.x, size.y);
    juce::RectangleList<int> stale;
    auto whole = ! picture.isValid() || picture.getWidth() != size.x || picture.getHeight() != size.y || kept.size() != layers.size()
              || ! (keptOverlay == overlay);

    for (size_t i = 0; ! whole && i < layers.size(); ++i)
        whole = ! (kept[i].entry == layers[i]);

    if (whole)
    {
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

            stale.add ((area + k.entry.offset).getIntersection (k.entry.clip).getIntersection (bounds));
        }
    }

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
        picture.clear (r);
        pixelsRepainted += (juce::int64) r.getWidth() * r.getHeight();
    }

    // Each layer over the ones below it, as JUCE blends them over a backdrop.
    juce::Graphics g (picture);
    g.reduceClipRegion (area);

    for (const auto& k : kept)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (k.entry.clip);
        g.drawImageAt (k.entry.layer->getPicture(), k.entry.offset.x, k.entry.offset.y);
    }

    // The overlay only where no layer lies: the layers carry it in their own pictures.
    if (keptOverlay.picture.isValid() && ! keptOverlay.area.isEmpty())
    {
        g.reduceClipRegion (keptOverlay.area);
        g.drawImageAt (keptOverlay.picture, -keptOverlay.offset.x, -keptOverlay.offset.y);
    }
}
