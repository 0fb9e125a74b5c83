/*
 * Compares shortcuts for painting pictures with the plain JUCE operations they stand in for. The
 * doubler's draw is held against a scaled drawImage, within a tolerance at normal scale and
 * exactly on a scaled screen, and its limits on area and format are checked. The spotlight is
 * painted repeatedly and after a resize, to show that repeated paints agree and follow the
 * component's size. The fade with drift must equal a separate fade and move, pixel for pixel.
 */
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/PictureFade.h"
#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/PictureDoubler.h"
#include "support/PictureDifference.h"

#include <gtest/gtest.h>

namespace PictureDoublerTestFile
{
namespace
{
    juce::Image makePicture (int w, int h)
    {
        // Soft shapes with transparency, like a fading trail or a scope's frame.
        juce::Image picture (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (picture);
        g.setColour (juce::Colours::orange.withAlpha (0.6f));
        g.fillEllipse ((float) w * 0.2f, (float) h * 0.2f, (float) w * 0.5f, (float) h * 0.4f);
        g.setColour (juce::Colours::cyan);
        g.drawLine (0.0f, (float) h, (float) w, 0.0f, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.fillRect (w / 2, 0, 3, h);
        return picture;
    }

    // Paints over an opaque ground, in logical units, on an image whose scaled size is rounded up:
    // 200 x 100 at 1.0001 becomes 201 x 101. At scale 1 no transform is added at all.
    juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& paint, float scale = 1.0f)
    {
        juce::Image target (juce::Image::ARGB, (int) std::ceil ((float) w * scale), (int) std::ceil ((float) h * scale),
                            true, juce::SoftwareImageType());
        juce::Graphics g (target);
        g.fillAll (juce::Colour (0xff203040));

        if (scale != 1.0f)
            g.addTransform (juce::AffineTransform::scale (scale));

        paint (g);
        return target;
    }
}

TEST (PictureDoubler, ADoubledPictureLooksLikeTheScaledDraw)
{
    struct Case { int w, h; juce::Rectangle<float> area; };
    // Twice the picture is 1078 x 714 in the second case and 66 x 42 in the third, so these areas
    // are smaller by 2 x 1 and 1 x 1 pixels.
    const Case cases[] =
    {
        { 64, 40, { 0.0f, 0.0f, 128.0f, 80.0f } },     // exactly twice
        { 539, 357, { 1.0f, 1.0f, 1076.0f, 713.0f } },  // a scope's frame inside a 1 px border
        { 33, 21, { 0.0f, 0.0f, 65.0f, 41.0f } },       // a half-size trail of an odd-sized view
    };

    for (const auto& c : cases)
    {
        const auto picture = makePicture (c.w, c.h);
        const auto w = (int) c.area.getRight() + 1, h = (int) c.area.getBottom() + 1;
        PictureDoubler doubler;
        const auto fast = render (w, h, [&] (juce::Graphics& g) { doubler.draw (g, picture, c.area); });
        // An area a pixel or two off twice the picture shows the picture at exactly twice its
        // size, clipped to the area (the edge moves by at most two pixels, unseen).
        const auto scaled = render (w, h, [&] (juce::Graphics& g)
        {
            // The clip cuts the exactly doubled picture back to the area: in the second case 1078
            // columns are drawn and 1076 shown. Stretching to the area instead would shift the
            // details gradually against the doubler's.
            g.reduceClipRegion (c.area.toNearestInt());
            g.drawImage (picture, c.area.withSize (2.0f * (float) c.w, 2.0f * (float) c.h));
        });

        EXPECT_LE (largestPictureDifference (fast, scaled, 3), 24) << c.w << " x " << c.h;
    }
}

TEST (PictureDoubler, FlatPicturesStayFlatAndTransparentOnesStayTransparent)
{
    // Clear, translucent and opaque: mixing equal neighbours must give the same value back,
    // without rounding drift, up to the edges of the picture.
    for (auto colour : { juce::Colours::transparentBlack, juce::Colour (0x80402010), juce::Colours::red })
    {
        juce::Image picture (juce::Image::ARGB, 17, 9, false, juce::SoftwareImageType());
        picture.clear (picture.getBounds(), colour);
        PictureDoubler doubler;
        const auto& doubled = doubler.makeDoubled (picture);

        ASSERT_EQ (doubled.getWidth(), 34);
        ASSERT_EQ (doubled.getHeight(), 18);

        // The reference is read back from the picture rather than taken from colour, because
        // storing a translucent colour premultiplied can round its channels.
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 34; ++x)
                ASSERT_EQ (doubled.getPixelAt (x, y).getARGB(), picture.getPixelAt (0, 0).getARGB()) << x << ", " << y;
    }
}

TEST (PictureDoubler, OnAScaledScreenItDrawsWhatTheScaledDrawDoes)
{
    // The area is twice the picture in logical units but, at scale 2, four times in physical
    // pixels: 50 x 30 fills 200 x 120. The result must match drawImage to the bit.
    const auto picture = makePicture (50, 30);
    const juce::Rectangle<float> area (0.0f, 0.0f, 100.0f, 60.0f);
    PictureDoubler doubler;

    const auto viaDoubler = render (100, 60, [&] (juce::Graphics& g) { doubler.draw (g, picture, area); }, 2.0f);
    const auto plain = render (100, 60, [&] (juce::Graphics& g) { g.drawImage (picture, area); }, 2.0f);

    EXPECT_EQ (largestPictureDifference (viaDoubler, plain, 0), 0);
}

TEST (PictureDoubler, AnAreaFarFromTwiceThePictureIsDrawnScaled)
{
    const auto picture = makePicture (50, 30);
    juce::Image target (juce::Image::ARGB, 300, 200, true, juce::SoftwareImageType());
    // Only needed for canDouble to look at; nothing is drawn through it.
    juce::Graphics g (target);

    EXPECT_TRUE (PictureDoubler::canDouble (g, picture, { 0.0f, 0.0f, 100.0f, 60.0f }));
    // Twice the picture is 100 x 60. Two pixels off, below or above, is still accepted, while the
    // next line's 97 is three off and refused.
    EXPECT_TRUE (PictureDoubler::canDouble (g, picture, { 0.0f, 0.0f, 98.0f, 62.0f }));
    EXPECT_FALSE (PictureDoubler::canDouble (g, picture, { 0.0f, 0.0f, 97.0f, 60.0f }));
    EXPECT_FALSE (PictureDoubler::canDouble (g, picture, { 0.0f, 0.0f, 300.0f, 200.0f }));
    // The size fits exactly here, so the refusal comes from the RGB format alone.
    EXPECT_FALSE (PictureDoubler::canDouble (g, picture.convertedToFormat (juce::Image::RGB), { 0.0f, 0.0f, 100.0f, 60.0f }));
}

//==============================================================================
TEST (ColorShiftingComponent, TheKeptSpotlightLooksLikeTheDrawnOneAndFollowsTheSize)
{
    // Declared first, so it outlives both components and every paint below.
    const ScopedStyleSheet sheet;
    juce::Component panel, fresh;
    panel.setSize (200, 100);

    // On a (very slightly) scaled context the glow is drawn directly: the reference.
    const auto kept = render (200, 100, [&] (juce::Graphics& g) { ColorShiftingComponent::paintSpotlight (g, panel); });
    // A second paint of the same panel at the same size has to repeat the first one exactly.
    const auto keptAgain = render (200, 100, [&] (juce::Graphics& g) { ColorShiftingComponent::paintSpotlight (g, panel); });
    const auto drawn = render (200, 100, [&] (juce::Graphics& g) { ColorShiftingComponent::paintSpotlight (g, panel); }, 1.0001f);
    EXPECT_LE (largestPictureDifference (kept, drawn, 1), 1);
    EXPECT_EQ (largestPictureDifference (kept, keptAgain, 0), 0);

    // The panel has already been painted at 200 x 100, so anything kept from that size must not
    // show up now. The fresh component has never been painted and gives the reference for 90 x
    // 160.
    panel.setSize (90, 160);
    fresh.setSize (90, 160);
    const auto resized = render (90, 160, [&] (juce::Graphics& g) { ColorShiftingComponent::paintSpotlight (g, panel); });
    const auto ofFresh = render (90, 160, [&] (juce::Graphics& g) { ColorShiftingComponent::paintSpotlight (g, fresh); });
    EXPECT_EQ (largestPictureDifference (resized, ofFresh, 0), 0);
}

//==============================================================================
TEST (PictureFade, FadeAndDriftInOnePassEqualsTheFadeThenTheMove)
{
    juce::Random random (7);

    // A drift of 0 only fades. In the last case the drift equals the height, so the section to
    // move has no rows and the picture again only fades.
    for (auto [w, h, d, fade] : { std::tuple { 64, 48, 0, 0.9f }, std::tuple { 64, 48, 1, 0.93f },
                                  std::tuple { 200, 120, 3, 0.98f }, std::tuple { 30, 20, 20, 0.5f } })
    {
        juce::Image picture (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()));

        // Copied before the call below, which changes the picture in place.
        auto expected = picture.createCopy();
        expected.multiplyAllAlphas (fade);

        // Moves the faded picture right and up by d: with d = 1, pixel (5, 5) takes the value of
        // (4, 6). The first d columns and last d rows receive nothing and keep their own faded
        // pixels, which the single pass must reproduce too.
        if (d > 0)
            expected.moveImageSection (d, 0, 0, d, w - d, h - d);

        fadeAndDriftPicture (picture, fade, d);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ (picture.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << w << " x " << h << " d " << d << " at " << x << ", " << y;
    }
}

} // namespace PictureDoublerTestFile
