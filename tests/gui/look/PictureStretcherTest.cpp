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
