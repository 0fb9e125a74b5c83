#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

/** Draws an ARGB picture at twice its size quickly.

    A picture rendered at half size (a scope's frame, a fading trail) usually reaches the screen
    through a scaled image draw, which resamples every output pixel through the general transform
    path. When the context draws at 1:1 (no scaling transform), this helper does the exact 2x
    bilinear scale itself, row by row on the bitmap data (fixed weights 9/3/3/1 per output pixel,
    premultiplied, so transparent pictures stay correct), into a retained picture that is then
    drawn with a plain blit. On a scaled context (a 2x display, a zoomed editor) it falls back to
    the ordinary scaled draw, so the picture always looks the same.

    Threads: whoever paints; one doubler per picture owner (it keeps its buffers between frames).
*/
class PictureDoubler
{
public:
    PictureDoubler() = default;

    /** Draws the picture over the area, clipped to it. The fast path is taken when the context
        is unscaled and the area is within two pixels of twice the picture's size each way.
    */
    void draw (juce::Graphics&, const juce::Image& picture, juce::Rectangle<float> area);

    /** The picture doubled (2W x 2H, ARGB premultiplied); the result stays valid until the next call. */
    const juce::Image& makeDoubled (const juce::Image& picture);

    /** The picture doubled into target, which must be an ARGB image of exactly 2W x 2H. Returns
        the part of the target that holds anything: every pixel outside it is fully transparent.
    */
    juce::Rectangle<int> makeDoubledInto (const juce::Image& picture, juce::Image& target);

    /** Draws a picture that makeDoubled or makeDoubledInto made, over the area, clipped to it: a
        plain blit of its covered part (what makeDoubledInto returned; the rest is transparent and
        changes nothing) where draw would have taken its fast path, otherwise the doubled picture
        scaled.
    */
    static void drawDoubled (juce::Graphics&, const juce::Image& doubledPicture, juce::Rectangle<float> area,
                             juce::Rectangle<int> covered);

    /** Lays the picture doubled (as makeDoubled makes it) over an opaque background into the
        pixels of an RGB target inside area: a pixel inside drawn (where the doubled picture's
        top-left pixel sits at drawn's top-left, clipped to the doubled picture) takes the doubled
        pixel blended over the background, as a draw of the doubled picture onto the background
        would; the others the background. Only the rows under area are doubled.
    */
    void layDoubledOver (const juce::Image& picture, juce::Image& target, juce::Rectangle<int> drawn,
                         juce::Rectangle<int> area, juce::PixelARGB background);

    /** Whether draw would take the fast path for this context, picture and area. */
    static bool canDouble (juce::Graphics&, const juce::Image& picture, juce::Rectangle<float> area);

    /** Whether draw would take the fast path for a picture of w x h on this context and area. */
    static bool canDouble (juce::Graphics&, int w, int h, juce::Rectangle<float> area);

    /** Whether draw would take the fast path for a picture of w x h over area, on a context of
        this many physical pixels to a logical one.
    */
    static bool canDouble (float physicalPixelScale, int w, int h, juce::Rectangle<float> area) noexcept;

private:
    void spreadRow (const std::uint32_t* source, int width, std::uint32_t* low, std::uint32_t* high) const noexcept;

    juce::Image doubled;
    juce::Rectangle<int> doubledCovered;
    std::vector<std::uint32_t> rows;   // three horizontally doubled rows, low and high lanes each
    std::vector<std::uint32_t> laidRow;  // a row laid over the background, before it is packed to RGB

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureDoubler)
};
