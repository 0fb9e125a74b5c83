#include "gui/look/PictureStretcher.h"
#include "support/PictureDifference.h"

#include <gtest/gtest.h>

namespace PictureStretcherTestHelpers
{
    const juce::Colour background (0xff203040);

    /** A soft picture with transparency, like a scope's fading frame. */
    juce::Image makeSoftPicture (int w, int h)
    {
        juce::Image picture (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange.withAlpha (0.9f), (float) w * 0.3f, (float) h * 0.4f,
                                                 juce::Colours::cyan.withAlpha (0.0f), (float) w * 0.9f, (float) h, true));
        g.fillAll();
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.5f), 0.0f, 0.0f,
                                                 juce::Colours::transparentBlack, (float) w, 0.0f, false));
        g.fillRect (0, h / 3, w, h / 3);
        return picture;
    }

    juce::Image render (int w, int h, float scale, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image target (juce::Image::RGB, (int) std::ceil ((float) w * scale), (int) std::ceil ((float) h * scale),
                            true, juce::SoftwareImageType());
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
        return target;
    }
}

TEST (PictureStretcher, AStretchedPictureLooksLikeJucesBilinearDraw)
{
    using namespace PictureStretcherTestHelpers;

    // A scope's frame over its view less a pixel each side, at the screen scales of a grown editor.
    struct Case { int w, h; float scale; };
    const Case cases[] = { { 160, 90, 1.0f }, { 160, 90, 1.25f }, { 160, 90, 1.4375f }, { 120, 70, 2.5f } };

    for (const auto& c : cases)
    {
        const auto picture = makeSoftPicture (c.w, c.h);
        const auto w = 2 * c.w + 9, h = 2 * c.h + 5;   // never exactly twice the picture
        const juce::Rectangle<float> area (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f);
        PictureStretcher stretcher;

        const auto fast = render (w, h, c.scale, [&] (juce::Graphics& g)
        {
            g.fillAll (background);
            stretcher.draw (g, picture, area, background);
        });
        const auto plain = render (w, h, c.scale, [&] (juce::Graphics& g)
        {
            g.fillAll (background);
            // The stretcher lands on whole physical pixels: the same pixels for JUCE's draw.
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (picture, (area * c.scale).toNearestInt().toFloat() / c.scale);
        });

        EXPECT_LE (largestPictureDifference (fast, plain, 3), 6) << c.w << " x " << c.h << " at " << c.scale;
    }
}

// Sharp pictures (every pixel its own colour and alpha) show a pixel taken from the wrong column
// at once: stretched from slightly (each group of output pixels reading more source pixels than
// it has) to many times over (a 640-pixel frame on a 4K editor), each looks like JUCE's draw.
TEST (PictureStretcher, ASharpPictureStretchedByAnyFactorLooksLikeJucesBilinearDraw)
{
    using namespace PictureStretcherTestHelpers;
    juce::Random random (21);

    struct Case { int w, h; float scale; int viewW, viewH; };
    const Case cases[] = { { 97, 13, 1.0f, 104, 16 }, { 97, 13, 1.0f, 140, 20 }, { 64, 9, 1.0f, 410, 40 },
                           { 64, 9, 2.78f, 150, 30 }, { 61, 7, 1.25f, 330, 25 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.w) + " wide over " + std::to_string (c.viewW) + " at " + std::to_string (c.scale));
        juce::Image picture (juce::Image::ARGB, c.w, c.h, false, juce::SoftwareImageType());

        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()));

        const juce::Rectangle<float> area (1.0f, 1.0f, (float) c.viewW - 2.0f, (float) c.viewH - 2.0f);
        PictureStretcher stretcher;

        const auto fast = render (c.viewW, c.viewH, c.scale, [&] (juce::Graphics& g)
        {
            g.fillAll (background);
            stretcher.draw (g, picture, area, background);
        });
        const auto plain = render (c.viewW, c.viewH, c.scale, [&] (juce::Graphics& g)
        {
            g.fillAll (background);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (picture, (area * c.scale).toNearestInt().toFloat() / c.scale);
        });

        EXPECT_LE (largestPictureDifference (fast, plain, 3), 6);
    }
}

TEST (PictureStretcher, FlatAndTransparentPicturesGiveTheirColourOverTheBackground)
{
    using namespace PictureStretcherTestHelpers;

    for (const auto colour : { juce::Colours::transparentBlack, juce::Colour (0x80402010), juce::Colours::red })
    {
        juce::Image picture (juce::Image::ARGB, 17, 9, false, juce::SoftwareImageType());
        picture.clear (picture.getBounds(), colour);
        juce::Image target;
        PictureStretcher stretcher;
        stretcher.stretchInto (picture, target, 61, 29, 0, 29, background);

        ASSERT_EQ (target.getWidth(), 61);
        ASSERT_EQ (target.getHeight(), 29);
        const auto expected = background.overlaidWith (colour);

        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 61; ++x)
            {
                const auto p = target.getPixelAt (x, y);
                ASSERT_NEAR (p.getRed(), expected.getRed(), 1) << x << ", " << y;
                ASSERT_NEAR (p.getGreen(), expected.getGreen(), 1) << x << ", " << y;
                ASSERT_NEAR (p.getBlue(), expected.getBlue(), 1) << x << ", " << y;
            }
    }
}

TEST (PictureStretcher, OnlyTheRowsInsideTheClipAreWorkedOut)
{
    using namespace PictureStretcherTestHelpers;

    juce::Image picture (juce::Image::ARGB, 40, 20, false, juce::SoftwareImageType());
    picture.clear (picture.getBounds(), juce::Colours::red);
    PictureStretcher stretcher;
    juce::Image target;

    // Rows 10..19 of 50: the rest keep what the new picture started with.
    stretcher.stretchInto (picture, target, 100, 50, 10, 20, background);

    for (int y = 0; y < 50; ++y)
        EXPECT_EQ (target.getPixelAt (50, y).getRed() == 255, y >= 10 && y < 20) << y;
}

TEST (PictureStretcher, EachRowOfAPictureWithPlainRowsIsPlainAndTheOuterRowsKeepTheirColours)
{
    using namespace PictureStretcherTestHelpers;

    // Rows of one opaque colour each (every channel different): a stretched row holds one colour
    // across its whole width, whatever part of it eight pixels at a time and the rest one by one
    // worked out; the first and last rows take the first and last colours exactly.
    const juce::Colour colours[] = { juce::Colour (0xff204080), juce::Colour (0xffc08010), juce::Colour (0xff10f0a0) };
    juce::Image picture (juce::Image::ARGB, 23, 3, false, juce::SoftwareImageType());

    for (int y = 0; y < 3; ++y)
        picture.clear ({ 0, y, 23, 1 }, colours[y]);

    for (const auto width : { 1, 9, 10, 17, 61, 100 })
    {
        juce::Image target;
        PictureStretcher stretcher;
        stretcher.stretchInto (picture, target, width, 13, 0, 13, background);

        for (int y = 0; y < 13; ++y)
            for (int x = 1; x < width; ++x)
                ASSERT_EQ (target.getPixelAt (x, y), target.getPixelAt (0, y)) << width << " wide, at " << x << ", " << y;

        EXPECT_EQ (target.getPixelAt (width - 1, 0), colours[0]) << width;
        EXPECT_EQ (target.getPixelAt (width - 1, 12), colours[2]) << width;

        // Between two rows, each channel lies between theirs.
        const auto middle = target.getPixelAt (width - 1, 4);
        EXPECT_TRUE (middle.getRed() >= 0x20 && middle.getRed() <= 0xc0 && middle.getGreen() >= 0x40 && middle.getGreen() <= 0x80
                     && middle.getBlue() >= 0x10 && middle.getBlue() <= 0x80) << width << ": " << middle.toString();
    }
}

TEST (PictureStretcher, AMirroredPictureStretchesIntoAMirroredOne)
{
    using namespace PictureStretcherTestHelpers;

    // Translucent columns mirrored about the middle: each output pixel equals its mirror image
    // to the bit, though the left side is worked out several pixels at a time and the last
    // columns one by one (61 columns: no weight falls on half a step, where rounding could go
    // either way).
    const juce::Colour columns[] = { juce::Colour (0xc0a04020), juce::Colour (0x40102030), juce::Colour (0xff30c060),
                                     juce::Colour (0x40102030), juce::Colour (0xc0a04020) };
    juce::Image picture (juce::Image::ARGB, 5, 4, false, juce::SoftwareImageType());

    for (int x = 0; x < 5; ++x)
        picture.clear ({ x, 0, 1, 4 }, columns[x]);

    // A clear last row: the output rows above it blend into it.
    picture.clear ({ 0, 3, 5, 1 }, juce::Colours::transparentBlack);

    for (const auto width : { 61, 123 })
    {
        juce::Image target;
        PictureStretcher stretcher;
        stretcher.stretchInto (picture, target, width, 17, 0, 17, background);

        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < width / 2; ++x)
                ASSERT_EQ (target.getPixelAt (x, y), target.getPixelAt (width - 1 - x, y)) << width << " wide, at " << x << ", " << y;
    }
}
