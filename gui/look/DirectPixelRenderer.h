#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The software renderer of our windows (made by the look-and-feel for each paint of a window's
    image): JUCE's own, which in addition lets a view write the pixels of a picture into the
    window's image itself.

    JUCE blends every pixel of a drawn ARGB picture, even an opaque one, one pixel at a time. A
    view that already knows the final colour of each pixel (a picture laid over by translucent
    ones whose blend it works out eight pixels at a time) writes the rows of its clip straight
    into the window's image instead: `writeSpans` hands it each span of the clip that a picture
    of physical pixels drawn at the graphics' origin would cover, where JUCE would have put the
    picture's pixels.

    Threads: message thread (a window's paint).
*/
class DirectPixelRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    DirectPixelRenderer (const juce::Image& image, juce::Point<int> origin, const juce::RectangleList<int>& initialClip);

    /** What a view writes: a span of a row of the window's image and the picture's pixels it
        takes, with the clip's coverage of the span (255: whole pixels; less at the clip's
        anti-aliased edges, one pixel at a time).
    */
    class SpanWriter
    {
    public:
        virtual ~SpanWriter() = default;

        /** Writes `width` pixels at `dest`, the picture's pixels from (x, y) on. */
        virtual void write (juce::PixelARGB* dest, int x, int y, int width, int coverage) noexcept = 0;
    };

    /** When the graphics draws into a DirectPixelRenderer's ARGB image, at full opacity, through
        a transform under which a picture of physical pixels at this scale (drawn as
        KeptLayer::drawPhysicalPicture draws it) lands on whole pixels, hands the writer the
        spans of the clip that such a picture of this size covers and returns true. Else
        returns false and writes nothing: the caller draws the picture the usual way.
    */
    static bool writeSpans (juce::Graphics&, juce::Point<int> pictureSize, float scale, SpanWriter&);

    /** A number that tells this paint's renderer from every other one made in the process (0:
        the graphics does not draw through a DirectPixelRenderer).
    */
    static juce::uint64 paintNumberOf (juce::Graphics&) noexcept;

    /** Where a picture of physical pixels drawn at a point of the graphics (its coordinates) at
        this scale lands in the window's image, or nothing when it does not land on whole pixels.
    */
    static std::optional<juce::Point<int>> landingOf (juce::Graphics&, juce::Point<int> at, float scale);

    /** The pixels of the window's image that an area of the graphics (its coordinates) clips a
        component's paint to, as JUCE clips a child to its bounds; nothing when the graphics does
        not draw through a DirectPixelRenderer or is turned.
    */
    static std::optional<juce::Rectangle<int>> clipAreaOf (juce::Graphics&, juce::Rectangle<int> area);

private:
    bool write (juce::Point<int> pictureSize, float scale, SpanWriter&);
    std::optional<juce::Point<int>> landing (juce::Point<int> at, float scale) const;

    juce::uint64 paintNumber;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectPixelRenderer)
};
