#pragma once

#include "gui/look/PictureDoubler.h"
#include "gui/look/PictureStretcher.h"

/** Brings a frame of the synthesiser's scope (a half-size premultiplied ARGB picture) up to an
    opaque picture of the physical pixels the scope covers on the screen: the frame over the scope
    less a pixel each side on the background colour, doubled exactly where the screen's pixels are
    twice the frame's and stretched by the bilinear PictureStretcher at any other scale. Only the
    rows under the area asked for are made, so a frame that changed a band of rows costs that band.
    A stretched picture can also be handed out a row at a time, never stored (`beginRows`).

    Threads: whichever thread owns the composer and the picture it makes (the scope's own thread
    for the pictures it hands to the screen, the message thread for a paint that cannot wait for
    one). The composer keeps buffers between calls; nothing is allocated while the sizes hold.
*/
class ScopeFrameComposer
{
public:
    ScopeFrameComposer() = default;

    /** Where a picture goes on the screen: the scope's size, the physical pixels per pixel of it
        and the background colour (ARGB).
    */
    struct Layout
    {
        juce::Point<int> size;
        float scale = 0.0f;
        juce::uint32 background = 0;

        /** The picture's size: the scope's size in physical pixels. */
        juce::Point<int> getPhysicalSize() const noexcept;
        bool isEmpty() const noexcept;

        bool operator== (const Layout& other) const noexcept
        {
            return size == other.size && scale == other.scale && background == other.background;
        }

        bool operator!= (const Layout& other) const noexcept       { return ! operator== (other); }
    };

    /** The area of the scope (its coordinates, for a scope of scopeSize) that an area of a frame
        of frameSize covers, with the pixels each side a scaled draw blends it into.
    */
    static juce::Rectangle<int> frameToScope (juce::Rectangle<int> frameArea, juce::Point<int> frameSize,
                                              juce::Point<int> scopeSize) noexcept;

    /** Brings the picture's rows under an area of the scope (its coordinates) up to the frame (an
        invalid frame: the background alone). The picture is made first, as an opaque image of the
        layout's physical size, when it is not one; it is left alone when the layout is empty.
    */
    void compose (juce::Image& picture, const Layout&, juce::Rectangle<int> area, const juce::Image& frame);

    //==============================================================================
    /** Whether compose stretches a frame of this size to the layout (every layout but one whose
        physical pixels are the scope's own, 1:1, at twice the frame's size: that one it doubles).
    */
    static bool stretches (const Layout&, juce::Point<int> frameSize) noexcept;

    /** Readies the rows of the picture compose makes of a frame at a layout that stretches it,
        for rowsAt, so that a paint lays them straight into its own pixels and no picture is kept.
        The frame's data (premultiplied ARGB) must outlive the rows asked of it.
    */
    void beginRows (const Layout&, const juce::Image::BitmapData& frame);

    /** Row y of that picture (its physical pixels), across its width: the blend of two opaque
        rows by the lower one's weight. Ask for rows top to bottom; valid until the next call.
    */
    PictureStretcher::Rows rowsAt (int y) noexcept             { return rowStretcher.rowsAt (y); }

private:
    PictureDoubler doubler;
    PictureStretcher stretcher, rowStretcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeFrameComposer)
};
