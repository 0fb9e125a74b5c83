#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** A see-through picture that a component lays over everything inside it (a gradient and grain
    over a whole editor), kept at the screen's physical pixels from the component's origin.

    A kept layer inside that component (`KeptLayer`) may carry the overlay in its own picture:
    the overlay over the layer is then blended once, when the layer's picture is painted, and
    the overlay's owner leaves those pixels out of its own blend. An animated view beneath the
    layer (a scope) then costs one blend of the layer per frame instead of two. Blending is
    associative, so the screen shows the same picture (to a rounding of the last bit).

    A layer carries the overlay only where nothing else comes between them: see `placementOf`.
    A backdrop beneath the layers that lays their pictures over its own (`KeptLayer::Backdrop`)
    may lay the overlay too, where nothing but it shows, and tells the owner which pixels it laid
    it over in a paint (`OverlayBackdrop`).

    Threads: message thread only.
*/
class KeptOverlay
{
public:
    virtual ~KeptOverlay() = default;

    /** The component the overlay lies over (its picture starts at its origin). */
    virtual juce::Component& getOverlayOwner() noexcept = 0;

    /** The overlay's picture at a physical pixel scale, first brought up to date; an invalid
        image while layers may not carry it (the owner paints something else over its children
        before the overlay). `version` changes whenever the picture does.
    */
    virtual const juce::Image& getOverlayPicture (float scale, juce::uint64& version) = 0;

    /** Where a layer's picture lands in the overlay's picture, and which of the overlay's pixels
        it may carry (its coordinates).
    */
    struct Placement
    {
        juce::Point<int> offset;          // of the layer picture's first pixel
        juce::Rectangle<int> pixels;      // whole pixels that the layer and its parents certainly show

        bool operator== (const Placement& other) const noexcept    { return offset == other.offset && pixels == other.pixels; }
        bool operator!= (const Placement& other) const noexcept    { return ! operator== (other); }
    };

    /** A view that lays the overlay over some of its pixels itself, in a paint. */
    class OverlayBackdrop
    {
    public:
        virtual ~OverlayBackdrop() = default;

        /** The overlay's pixels (its picture's coordinates) that this paint (the graphics the
            overlay's owner draws into) already shows with this version of the overlay laid.
        */
        virtual juce::RectangleList<int> getPixelsOverlaidBy (juce::Graphics&, juce::uint64 overlayVersion, float scale) = 0;
    };

    /** A backdrop the owner leaves out of its blend what it laid; it must remove itself before
        it goes.
    */
    void addOverlayBackdrop (OverlayBackdrop* b)               { backdrops.addIfNotAlreadyThere (b); }
    void removeOverlayBackdrop (OverlayBackdrop* b)            { backdrops.removeFirstMatchingValue (b); }

    /** Where a layer's picture of physical pixels at a scale lands, or nothing when the layer
        cannot carry the overlay: it or a component between it and the owner is hidden,
        see-through (alpha) or transformed, or something painted after it (a later sibling of it
        or of a component between) overlaps it. The owner's origin lies on a whole pixel.
    */
    static std::optional<Placement> placementOf (const juce::Component& layer, const juce::Component& owner, float scale);

protected:
    juce::Array<OverlayBackdrop*> backdrops;
};
