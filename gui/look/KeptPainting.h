#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>

/** An opaque painting kept as a picture of the physical pixels it covers.

    A component whose painting is costly but changes rarely (a large picture under a vignette and
    a glow, say) paints into this once and then only blits it. The painting is made again when
    the size, the physical pixel scale of the graphics it is drawn into, or the key (a number the
    owner derives from everything else the painting depends on) differ from the kept picture's.
    By default the painting must cover every pixel with opaque colour: the picture has no alpha
    channel, so blitting it is a copy. A translucent kept painting (an overlay drawn over other
    components) has an alpha channel, starts clear and is blended.

    Threads: message thread only (one instance per component).
*/
class KeptPainting
{
public:
    explicit KeptPainting (bool opaquePicture = true) noexcept : opaque (opaquePicture) {}

    /** Draws the kept picture at the graphics' origin, first painting it again through
        `paint (juce::Graphics&)` (in the component's own coordinates) when it is out of date.
    */
    template <typename Paint>
    void draw (juce::Graphics& g, int width, int height, juce::uint64 key, Paint&& paint)
    {
        draw (g, width, height, key, juce::Rectangle<int> (width, height), std::forward<Paint> (paint));
    }

    /** Like draw, for a painting that changed only inside an area (the component's coordinates)
        since the kept picture was made: while the size and scale hold, only that area (in whole
        physical pixels) is painted again.
    */
    template <typename Paint>
    void draw (juce::Graphics& g, int width, int height, juce::uint64 key, juce::Rectangle<int> changedArea, Paint&& paint)
    {
        if (width <= 0 || height <= 0)
            return;

        bringUpToDate (g.getInternalContext().getPhysicalPixelScaleFactor(), width, height, key, changedArea,
                       std::forward<Paint> (paint));
        blit (g);
    }

    /** Paints the picture again, for a physical pixel scale, where it is out of date (see draw),
        without drawing it.
    */
    template <typename Paint>
    void bringUpToDate (float scale, int width, int height, juce::uint64 key, juce::Rectangle<int> changedArea, Paint&& paint)
    {
        if (width <= 0 || height <= 0 || ! isOutOfDate (width, height, scale, key))
            return;

        const auto part = fitsKept (width, height, scale) ? changedArea.getIntersection ({ width, height })
                                                          : juce::Rectangle<int> (width, height);
        const auto pixels = (part.toFloat() * scale).getSmallestIntegerContainer();
        juce::Graphics picture (startPainting (width, height, scale, key, pixels));
        picture.reduceClipRegion (pixels);
        picture.addTransform (juce::AffineTransform::scale (scale));
        paint (picture);
    }

    /** Draws the kept picture as draw does, leaving out some of its pixels (the picture's own
        coordinates: whole physical pixels).
    */
    void drawExcept (juce::Graphics&, const juce::RectangleList<int>& leftOutPixels) const;

    /** Over how many physical pixels drawExcept was asked to draw (its clip's bounds), and over
        how many of those it blended (less what it left out): for its owner's checks.
    */
    juce::int64 getPixelsAskedFor() const noexcept              { return pixelsAskedFor; }
    juce::int64 getPixelsBlended() const noexcept               { return pixelsBlended; }

    /** The kept picture: the physical pixels from the origin (invalid before the first paint). */
    const juce::Image& getPicture() const noexcept              { return kept; }

    /** Forgets the kept picture: the next draw paints it again. */
    void reset()                                                { kept = {}; }

    /** How many times the picture was painted (for its owner's checks). */
    int getNumPaintings() const noexcept                        { return numPaintings; }

    /** A key step: folds one value into a key (start from 0). */
    static juce::uint64 mix (juce::uint64 key, juce::uint64 value) noexcept;

private:
    bool isOutOfDate (int width, int height, float scale, juce::uint64 key) const noexcept;
    bool fitsKept (int width, int height, float scale) const noexcept;
    juce::Image& startPainting (int width, int height, float scale, juce::uint64 key, juce::Rectangle<int> pixels);
    void blit (juce::Graphics&) const;

    bool opaque;
    juce::Image kept;
    int keptWidth = 0, keptHeight = 0, numPaintings = 0;
    mutable juce::int64 pixelsAskedFor = 0, pixelsBlended = 0;
    float keptScale = 0.0f;
    juce::uint64 keptKey = 0;
};
