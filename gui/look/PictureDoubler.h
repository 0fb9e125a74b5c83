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

    /** Whether draw would take the fast path for this context, picture and area. */
    static bool canDouble (juce::Graphics&, const juce::Image& picture, juce::Rectangle<float> area);

private:
    void spreadRow (const std::uint32_t* source, int width, std::uint32_t* low, std::uint32_t* high) const noexcept;

    juce::Image doubled;
    std::vector<std::uint32_t> rows;   // three horizontally doubled rows, low and high lanes each

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureDoubler)
};
