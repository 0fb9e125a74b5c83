#pragma once

#include "gui/look/KeptOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** A component's painting, children included, kept as a translucent picture of the physical
    pixels it covers, so that a repaint of what lies beneath it (an animated backdrop) blends the
    picture instead of painting the component and its children again.

    Installed with `component.setCachedComponentImage (new KeptLayer (component))`. The component
    and its children repaint as usual: JUCE tells the layer the area (a child's repaint reaches it
    through its parents), and the next paint paints only the areas told since, before the blend.
    A new size or physical pixel scale paints it whole. Unlike JUCE's own buffered image, the
    picture is made at the graphics' physical pixel scale and blended back without resampling,
    so under an editor's scale it looks as sharp as a direct paint.

    Given the overlay of an ancestor (`KeptOverlay`), the layer carries it in its picture while
    it may (see `KeptOverlay::placementOf`): it blends the overlay into the areas it paints, paints
    itself whole again when the overlay or its place under it changes, and tells which of the
    overlay's pixels it covers, so that the ancestor leaves them out of its own blend.

    Given a backdrop (the animated view beneath it), the layer asks it at each paint which of its
    pixels the backdrop has already laid its picture over in that paint (a backdrop that flattens
    the layers over it into its own picture, `KeptLayerStack`), and leaves those out of its blend.

    Threads: message thread only.
*/
class KeptLayer : public juce::CachedComponentImage
{
public:
    explicit KeptLayer (juce::Component& component) noexcept : owner (component) {}

    /** The view beneath kept layers that may lay their pictures itself. */
    class Backdrop
    {
    public:
        virtual ~Backdrop() = default;

        /** The pixels of the layer's picture that this paint (the graphics the layer is drawn
            into) already shows with the layer's picture laid over the backdrop: empty when none.
        */
        virtual juce::Rectangle<int> getPixelsLaidBy (const KeptLayer&, juce::Graphics&) = 0;
    };

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    /** The overlay this layer carries while it may (null: none). The overlay must outlive the
        layer or be set back to null first.
    */
    void setOverlay (KeptOverlay*) noexcept;
    KeptOverlay* getOverlay() const noexcept                   { return overlay; }

    /** The pixels of the overlay's picture (physical pixels from the overlay owner's origin) that
        the picture carries the overlay over, when it carries this version of it at the place the
        layer has now; else empty.
    */
    juce::Rectangle<int> getOverlaidPixels (juce::uint64 overlayVersion, float scale) const;

    /** The backdrop that may lay this layer's picture (null: none). It must outlive the layer or
        be set back to null first.
    */
    void setBackdrop (Backdrop* b) noexcept                    { backdrop = b; }
    Backdrop* getBackdrop() const noexcept                     { return backdrop; }

    /** Paints what went out of date into the picture, at this physical pixel scale, as a paint
        of the layer would first (a backdrop calls this before it lays the picture).
    */
    void bringUpToDate (float scale);

    /** The picture: the component's physical pixels from its origin (invalid before a paint). */
    const juce::Image& getPicture() const noexcept             { return picture; }

    /** The pixels of the picture that its last painting painted. */
    juce::Rectangle<int> getLastPaintedPixels() const noexcept { return lastPainted; }

    /** How many times the component was painted into the picture (for its owner's checks). */
    int getNumPaintings() const noexcept                       { return numPaintings; }

    /** The kept layer of a component, or null when it has none. */
    static KeptLayer* of (juce::Component&) noexcept;

    /** Draws a picture of the physical pixels at the graphics' origin, made at this physical
        pixel scale: a plain blit at 1:1, else brought back through the inverse scale, where it
        lands on whole pixels.
    */
    static void drawPhysicalPicture (juce::Graphics&, const juce::Image& picture, float scale);

private:
    void paintInvalidAreas (float scale, const juce::Image& overlayPicture);
    std::optional<KeptOverlay::Placement> findPlacement (float scale) const;

    juce::Component& owner;
    KeptOverlay* overlay = nullptr;
    Backdrop* backdrop = nullptr;
    juce::Image picture;

    // What the picture carries of the overlay: no version with none.
    std::optional<juce::uint64> carriedVersion;
    KeptOverlay::Placement carried;
    juce::RectangleList<int> validArea;   // the component's coordinates
    float keptScale = 0.0f;
    juce::Rectangle<int> lastPainted;
    int numPaintings = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeptLayer)
};
