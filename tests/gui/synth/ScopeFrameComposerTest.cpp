#include "gui/look/LayeredRow.h"
#include "gui/synth/ScopeFrameComposer.h"
#include "support/PictureDifference.h"

#include <gtest/gtest.h>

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
