#pragma once

#include "gui/look/KeptLayer.h"

#include <algorithm>
#include <vector>

/** The kept layers over a backdrop (`KeptLayer`), flattened into one translucent picture of the
    backdrop's physical pixels, in the order they are painted: what they lay over any picture of
    the backdrop. A backdrop that changes every frame (a scope) then lays one picture over its
    own, in one pass, instead of each layer being blended over it in turn.

    The flattened picture is painted again only where it went out of date: where a layer's
    picture was painted since (`KeptLayer::getLastPaintedPixels`), or whole when the layers, their
    places or the size change. Where an area lies within the lowest layer it meets (a moving view
    inside one panel), that layer's pixels are copied in, not blended over a cleared picture.

    Threads: message thread only.
*/
class KeptLayerStack
{
public:
    KeptLayerStack() = default;

    /** A layer, where its picture's first pixel lands in the flattened picture, and the pixels
        a paint of it would reach there (its bounds, as the renderer clips a child to them).
    */
    struct Entry
    {
        KeptLayer* layer = nullptr;
        juce::Point<int> offset;
        juce::Rectangle<int> clip;

        bool operator== (const Entry& other) const noexcept
        {
            return layer == other.layer && offset == other.offset && clip == other.clip;
        }
    };

    /** The see-through overlay of an ancestor (`KeptOverlay`) laid where no layer lies: its
        picture, where the flattened picture's first pixel lies in it, and the area it is laid
        over (the flattened picture's pixels).
    */
    struct Overlay
    {
        juce::Image picture;
        juce::Point<int> offset;
        juce::RectangleList<int> area;
        juce::uint64 version = 0;

        bool operator== (const Overlay& other) const noexcept
        {
            return picture.isValid() == other.picture.isValid() && offset == other.offset && version == other.version
                && area.getNumRectangles() == other.area.getNumRectangles()
                && std::equal (area.begin(), area.end(), other.area.begin());
        }
    };

    /** Brings the flattened picture (of this size, in physical pixels) up to the layers, bottom
        first (each must hold a valid picture), and the overlay over the area it is given.
    */
    void update (juce::Point<int> size, const std::vector<Entry>& layers, const Overlay& overlay);

    /** The flattened picture: premultiplied ARGB (invalid before the first update with layers). */
    const juce::Image& getPicture() const noexcept            { return picture; }

    /** Whether the last update had any layer. */
    bool hasLayers() const noexcept                           { return ! kept.empty(); }

    /** How many pixels were painted again, in all (for its owner's checks). */
    juce::int64 getPixelsRepainted() const noexcept           { return pixelsRepainted; }

    /** Forgets the picture: the next update paints it whole. */
    void reset();

private:
    struct Kept
    {
        Entry entry;
        int paintings = 0;
        juce::Point<int> pictureSize;
    };

    void repaint (const juce::RectangleList<int>& area);

    /** Copies a layer's pixels into an area of the picture that lies within its clip; false
        (nothing copied) when it does not or the layer's picture does not cover it.
    */
    bool copyFrom (const Entry&, juce::Rectangle<int> area);

    std::vector<Kept> kept;
    Overlay keptOverlay;
    juce::Image picture;
    juce::int64 pixelsRepainted = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeptLayerStack)
};
