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

    //==============================================================================
    /** Two stretched rows (opaque, packed native ARGB) whose blend by the lower one's weight
        (0..256: its share) is a row of a stretched picture.
    */
    struct Rows
    {
        const std::uint32_t* upper = nullptr;
        const std::uint32_t* lower = nullptr;
        std::uint32_t weight = 0;
    };

    /** Readies a stretch of a picture (premultiplied ARGB data, which must outlive the rows asked
        of it) over an area of an opaque target `targetWidth` pixels wide, on the background, for
        rowsAt: what stretchInto would write there, handed out a row at a time so that a caller
        can blend the two rows straight into its own pixels.
    */
    void beginRows (const juce::Image::BitmapData& picture, juce::Rectangle<int> area, int targetWidth, juce::Colour background);

    /** The rows whose blend is the target's row y across its whole width: the stretched picture
        over the area's columns and the background beside them; the background alone in a row
        outside the area. Ask for rows top to bottom: each source row is stretched once while
        consecutive rows use it. Valid until the next call.
    */
    Rows rowsAt (int y) noexcept;

private:
    void prepareColumns (int sourceWidth, int areaLeft, int areaWidth, int targetWidth);
    void setBackground (juce::Colour);
    const std::uint32_t* stretchedRow (const juce::Image::BitmapData& source, int row, int keptRow);

    juce::Image stretched;
    std::vector<std::int32_t> columnIndex;
    std::vector<std::uint32_t> columnWeight;   // 0..256: the share of the right-hand pixel
    int columnsFor = -1, columnsLeft = -1, columnsTo = -1, columnsWide = -1;

    // Two stretched source rows across the target's width (the background beside the area),
    // reused while consecutive output rows read the same pair, and a row of the background.
    std::vector<std::uint32_t> rowBuffers[2], backgroundRow;
    int bufferRow[2] { -1, -1 };
    std::uint32_t backgroundRedBlue = 0, backgroundGreen = 0;   // packed lanes of the last background
    std::uint32_t backgroundPixel = 0;                          // it opaque, packed (0: none yet)
    int nextBuffer = 0;

    // The stretch rowsAt hands out.
    const juce::Image::BitmapData* rowSource = nullptr;
    juce::Rectangle<int> rowArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureStretcher)
};
