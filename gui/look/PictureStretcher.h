#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

/** Draws a small ARGB picture (premultiplied) stretched over an area of a larger one, quickly.

    A scaled image draw resamples every output pixel through the general transform path. For a
    picture that only ever grows (a scope's half-size frame on a large or zoomed editor), this
    helper does the bilinear stretch itself: each column's source pair and weight are worked out
    once per size, each source row is stretched horizontally and laid over the opaque background
    once per call however many output rows use it (both steps are linear, so their order does not
    matter), and each output row is a blend of two such rows. The result is an opaque picture of the physical pixels, drawn
    with a plain blit. Both steps work on eight pixels at a time where the processor has AVX2,
    each channel in a 16-bit lane, with the same result to the bit as the pixel-by-pixel steps.

    Threads: whoever paints; one stretcher per picture owner (it keeps its buffers between calls).
*/
class PictureStretcher
{
public:
    PictureStretcher() = default;

    /** Draws the picture over the area (the context's coordinates, whose origin must fall on a
        whole physical pixel), on the background colour, at the context's physical pixel scale;
        only the part inside the context's clip is worked out. The area's edges are moved to the
        nearest whole physical pixels; over those, output pixels match JUCE's bilinear draw of
        the picture to within a few steps of each channel.
    */
    void draw (juce::Graphics&, const juce::Image& picture, juce::Rectangle<float> area, juce::Colour background);

    /** Stretches the picture over an opaque RGB target of any size, on the background colour,
        writing only the target's rows first..last-1. The target is made (or remade) the given
        size when it is not.
    */
    void stretchInto (const juce::Image& picture, juce::Image& target, int width, int height,
                      int firstRow, int lastRow, juce::Colour background);

private:
    void prepareColumns (int sourceWidth, int targetWidth);
    const std::uint32_t* stretchedRow (const juce::Image::BitmapData& source, int row, int keptRow);

    juce::Image stretched;
    std::vector<std::int32_t> columnIndex;
    std::vector<std::uint32_t> columnWeight;   // 0..256: the share of the right-hand pixel
    int columnsFor = -1, columnsTo = -1;

    // Two stretched source rows, reused while consecutive output rows read the same pair.
    std::vector<std::uint32_t> rowBuffers[2];
    int bufferRow[2] { -1, -1 };
    std::uint32_t backgroundRedBlue = 0, backgroundGreen = 0;   // packed lanes of the last background
    int nextBuffer = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureStretcher)
};
