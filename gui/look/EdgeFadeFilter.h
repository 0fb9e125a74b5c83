#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MySharedData;

/** A component effect that fades a component's edges to transparent.

    A single-channel mask of the image's size is nine-sliced from the shared 128 x 128 edge-fade
    texture, with a border of fade x the image's width and height (at most 40 pixels); each
    pixel's premultiplied channels are scaled by (m + 1) / 256 in integer arithmetic. The mask is
    rebuilt only when the image size or the fade changes. The faded picture is kept between
    paints and only the part inside the paint's clip is faded again.

    Threads: message thread (where JUCE applies component effects).
*/
class EdgeFadeFilter : public juce::ImageEffectFilter
{
public:
    explicit EdgeFadeFilter (float fadeFraction = 0.03f);
    ~EdgeFadeFilter() override;

    void setFade (float fadeFraction) noexcept              { fade = fadeFraction; }
    float getFade() const noexcept                          { return fade; }

    /** The faded border in pixels for an image size. */
    static int getBorderSize (int width, int height, float fadeFraction) noexcept;

    /** The mask for an image size, built when the size or the fade changed. */
    const juce::Image& getMask (int width, int height);

    /** Copies source (any format) into dest (ARGB, resized when needed) with the mask applied. */
    void fadeInto (const juce::Image& source, juce::Image& dest);

    /** As above, but only the pixels inside area are written; dest keeps the rest. */
    void fadeInto (const juce::Image& source, juce::Image& dest, juce::Rectangle<int> area);

    /** The faded picture the last applyEffect drew (kept between paints of the same size). */
    const juce::Image& getFadedImage() const noexcept      { return faded; }

    void applyEffect (juce::Image& sourceImage, juce::Graphics& destContext, float scaleFactor, float alpha) override;

    /** Paints a component's painting (the component's coordinates, `bounds` its local bounds)
        with its edges faded, as the filter does as the component's effect, to the same pixels;
        but the picture it fades is kept between paints and only the part inside the graphics'
        clip is painted and faded again: a component that repaints a small area every frame
        pays for that area, where a component effect allocates a picture of the whole component
        and paints all of it for every paint.
    */
    template <typename Paint>
    void paintFaded (juce::Graphics& g, juce::Rectangle<int> bounds, Paint&& paint)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto pixels = startFadedPainting (bounds, scale, g.getClipBounds());

        if (pixels.isEmpty())
            return;

        {
            juce::Graphics inside (unfaded);
            inside.reduceClipRegion (pixels);
            inside.addTransform (juce::AffineTransform::scale ((float) unfaded.getWidth() / (float) bounds.getWidth(),
                                                               (float) unfaded.getHeight() / (float) bounds.getHeight()));
            paint (inside);
        }

        const juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        applyEffect (unfaded, g, scale, 1.0f);
    }

    /** As above, but only the areas of `region` (the component's coordinates) are painted and
        faded again: the rest of the graphics' clip shows the faded picture kept from earlier
        paints. For a component that knows its painting changed nowhere else, and whose kept
        picture is whole (a paint at this size and scale reached all of it).

        `laidOver`, when valid, is a picture of the unfaded picture's size (see pictureSize) laid
        over the painting before it is faded, as the painting would draw it last (a glow the
        component finishes with): it is blended in the same pass as the fade, read once the
        painting returned. Where the graphics writes into a window's image, the faded pixels go
        into it in that pass too.
    */
    template <typename Paint>
    void paintFaded (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::RectangleList<int>& region, Paint&& paint,
                     const juce::Image& laidOver = {})
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto pixels = startFadedPainting (bounds, scale, region);

        if (! pixels.isEmpty())
        {
            juce::Graphics inside (unfaded);
            inside.reduceClipRegion (pixels);
            inside.addTransform (juce::AffineTransform::scale ((float) unfaded.getWidth() / (float) bounds.getWidth(),
                                                               (float) unfaded.getHeight() / (float) bounds.getHeight()));
            paint (inside);
        }

        showFaded (g, scale, pixels.isEmpty() ? juce::RectangleList<int>() : region, laidOver);
    }

    /** The size of the unfaded picture a component of these bounds is painted into at a scale. */
    static juce::Rectangle<int> pictureSize (juce::Rectangle<int> bounds, float scale) noexcept  { return bounds.withZeroOrigin() * scale; }

private:
    /** As startFadedPainting for a clip, for each area of a region (the pixels painted a pixel
        wider than those faded, as for a clip).
    */
    juce::RectangleList<int> startFadedPainting (juce::Rectangle<int> bounds, float scale, const juce::RectangleList<int>& region);

    /** Makes the kept picture the size a component effect's picture has at this scale, clears
        the physical pixels the clip (the component's coordinates) covers and gives them (empty
        when there is nothing to paint).
    */
    juce::Rectangle<int> startFadedPainting (juce::Rectangle<int> bounds, float scale, juce::Rectangle<int> clip);

    void buildMask (int width, int height);

    /** Fades the painted areas of region (the component's coordinates) into the kept picture,
        with laidOver (if valid) laid over the unfaded pixels first, and shows the kept picture in
        the graphics' clip.
    */
    void showFaded (juce::Graphics&, float scale, const juce::RectangleList<int>& region, const juce::Image& laidOver);

    /** fadeInto an area, with `over` (ARGB, the source's size) laid over the source first. */
    void fadeLaidInto (const juce::Image& source, const juce::Image& over, juce::Image& dest, juce::Rectangle<int> area);

    float fade;
    juce::Image mask, faded, unfaded;
    int maskWidth = 0, maskHeight = 0;
    float maskFade = 0.0f;
    std::shared_ptr<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EdgeFadeFilter)
};
