#include "gui/look/LayeredRow.h"
#include "gui/synth/ScopeFrameComposer.h"
#include "support/PictureDifference.h"

#include <gtest/gtest.h>

#include <iterator>

namespace ScopeFrameComposerTestHelpers
{
    constexpr juce::uint32 background = 0xff101418;

    /** A premultiplied ARGB picture of random pixels, with clear and opaque ones among them. */
    juce::Image randomPicture (int w, int h, juce::Random& random)
    {
        juce::Image picture (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
        const juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const auto pick = random.nextInt (6);
                const auto alpha = (juce::uint8) (pick == 0 ? 0 : pick == 1 ? 255 : random.nextInt (256));
                const auto channel = [&] { return (juce::uint8) (alpha == 0 ? 0 : random.nextInt (alpha + 1)); };
                reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->setARGB (alpha, channel(), channel(), channel());
            }
        }

        return picture;
    }

    const juce::PixelARGB* argbRow (const juce::Image::BitmapData& d, int y)
    {
        return reinterpret_cast<const juce::PixelARGB*> (d.getLinePointer (y));
    }
}

// A paint over a grown editor lays the panels over the frame stretched row by row, never stored:
// what it writes must be what laying them over the picture compose makes gives, to the bit, for
// every row (the border, the first and last rows of the frame, the rows between) and at every
// layout that stretches, 1:1 ones too. A layout that compose doubles is not one of them.
TEST (ScopeFrameComposer, TheRowsOfAStretchedFrameAreThePictureComposeMakes)
{
    using namespace ScopeFrameComposerTestHelpers;
    juce::Random random (11);

    struct Case { int w, h; float scale; int frameW, frameH; bool stretches; };
    const Case cases[] = {
        { 600, 400, 1.25f, 299, 199, true },
        { 1078, 715, 1.5f, 539, 357, true },
        { 978, 690, 2.78f, 489, 345, true },     // a grown editor's scale
        { 301, 203, 1.75f, 150, 101, true },
        { 700, 400, 1.0f, 300, 199, true },      // 1:1, but not twice the frame
        { 605, 402, 1.0f, 300, 200, true },      // a pixel past what is doubled
        { 604, 402, 1.0f, 300, 200, false },     // doubled
        { 602, 402, 1.0f, 300, 200, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + " at " + juce::String (c.scale));
        const ScopeFrameComposer::Layout layout { { c.w, c.h }, c.scale, background };
        const auto frame = randomPicture (c.frameW, c.frameH, random);

        ASSERT_EQ (ScopeFrameComposer::stretches (layout, { c.frameW, c.frameH }), c.stretches);

        if (! c.stretches)
            continue;

        ScopeFrameComposer composer;
        juce::Image picture;
        composer.compose (picture, layout, { 0, 0, c.w, c.h }, frame);

        const auto size = layout.getPhysicalSize();
        const auto layers = randomPicture (size.x, size.y, random);
        juce::Image expected (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
        juce::Image laid (expected.createCopy());

        {
            const juce::Image::BitmapData below (picture, juce::Image::BitmapData::readOnly), above (layers, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData frameData (frame, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData out (expected, juce::Image::BitmapData::writeOnly), direct (laid, juce::Image::BitmapData::writeOnly);

            ScopeFrameComposer rows;
            rows.beginRows (layout, frameData);

            for (int y = 0; y < size.y; ++y)
            {
                // Every other row under the layers, the rest bare.
                const auto* upper = y % 2 == 0 ? argbRow (above, y) : nullptr;
                LayeredRow::compose (reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y)),
                                     reinterpret_cast<const juce::PixelRGB*> (below.getLinePointer (y)), upper, size.x);

                const auto r = rows.rowsAt (y);
                LayeredRow::composeBlended (reinterpret_cast<juce::PixelARGB*> (direct.getLinePointer (y)), r.upper, r.lower, r.weight,
                                            upper, size.x);
            }
        }

        EXPECT_EQ (countDifferingPixels (laid, expected), 0) << "largest difference " << largestPictureDifference (laid, expected);
    }
}

// The rows are asked for only where a paint writes: starting below the top, skipping rows, and
// again for a new frame of another size, each row is still the picture's.
TEST (ScopeFrameComposer, RowsAskedFromAnywhereAreThePictures)
{
    using namespace ScopeFrameComposerTestHelpers;
    juce::Random random (5);
    const ScopeFrameComposer::Layout layout { { 640, 420 }, 2.25f, background };
    ScopeFrameComposer rows;

    for (const auto& frameSize : { juce::Point<int> (319, 209), juce::Point<int> (200, 100), juce::Point<int> (319, 209) })
    {
        SCOPED_TRACE ("frame " + frameSize.toString());
        const auto frame = randomPicture (frameSize.x, frameSize.y, random);
        ScopeFrameComposer composer;
        juce::Image picture;
        composer.compose (picture, layout, { 0, 0, layout.size.x, layout.size.y }, frame);

        const juce::Image::BitmapData frameData (frame, juce::Image::BitmapData::readOnly), below (picture, juce::Image::BitmapData::readOnly);
        rows.beginRows (layout, frameData);
        const auto width = picture.getWidth();
        std::vector<juce::PixelARGB> expected ((size_t) width), written ((size_t) width);

        for (int y = 301; y < picture.getHeight(); y += 1 + y % 5)
        {
            LayeredRow::compose (expected.data(), reinterpret_cast<const juce::PixelRGB*> (below.getLinePointer (y)), nullptr, width);
            const auto r = rows.rowsAt (y);
            LayeredRow::composeBlended (written.data(), r.upper, r.lower, r.weight, nullptr, width);

            for (int x = 0; x < width; ++x)
                ASSERT_EQ (written[(size_t) x].getNativeARGB(), expected[(size_t) x].getNativeARGB()) << "pixel " << x << ", row " << y;
        }
    }
}

// At a layout that doubles the frame, compose lays only the rows asked straight over the
// background. Each picture must be, to the bit, what drawing the doubled frame over the background
// through a graphics context makes (clipped to the area asked), and the pixels outside the area
// must keep the frame before: whole pictures and bands of rows, frames exactly twice the scope
// less its border and up to two pixels off each way, clear and opaque pixels, and no frame at all.
TEST (ScopeFrameComposer, ADoubledFrameIsWhatDrawingItDoubledOverTheBackgroundMakes)
{
    using namespace ScopeFrameComposerTestHelpers;
    juce::Random random (23);

    const auto drawnThroughAContext = [] (juce::Image& picture, const ScopeFrameComposer::Layout& layout,
                                          juce::Rectangle<int> area, const juce::Image& frame)
    {
        const auto size = layout.getPhysicalSize();

        if (! picture.isValid())
            picture = juce::Image (juce::Image::RGB, size.x, size.y, false, juce::SoftwareImageType());

        juce::Graphics g (picture);
        g.reduceClipRegion (area);
        g.fillAll (juce::Colour (layout.background));

        if (frame.isValid())
        {
            PictureDoubler doubler;
            doubler.draw (g, frame, { 1.0f, 1.0f, (float) layout.size.x - 2.0f, (float) layout.size.y - 2.0f });
        }
    };

    struct Case { int w, h, frameW, frameH; };
    const Case cases[] = { { 602, 402, 300, 200 }, { 604, 404, 300, 200 }, { 600, 400, 300, 200 },
                           { 1078, 715, 538, 357 }, { 41, 9, 20, 3 } };

    for (const auto& c : cases)
    {
        const ScopeFrameComposer::Layout layout { { c.w, c.h }, 1.0f, background };
        ASSERT_FALSE (ScopeFrameComposer::stretches (layout, { c.frameW, c.frameH }));

        const juce::Rectangle<int> whole (0, 0, c.w, c.h);
        const juce::Rectangle<int> areas[] = { whole, { 0, 37 % c.h, c.w, 5 }, { 3, c.h - 2, c.w - 3, 2 }, { 0, 0, c.w, 1 },
                                               { 5, 1, 17, c.h - 3 }, whole };
        juce::Image composed, drawn;
        ScopeFrameComposer composer;

        for (int k = 0; k < (int) std::size (areas); ++k)
        {
            SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + ", area " + areas[k].toString());
            const auto frame = k == 3 ? juce::Image() : randomPicture (c.frameW, c.frameH, random);

            composer.compose (composed, layout, areas[k], frame);
            drawnThroughAContext (drawn, layout, areas[k], frame);

            ASSERT_EQ (composed.getFormat(), juce::Image::RGB);
            EXPECT_EQ (countDifferingPixels (composed, drawn), 0) << "largest difference " << largestPictureDifference (composed, drawn);
        }
    }
}
