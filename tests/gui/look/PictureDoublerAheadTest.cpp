/*
 * Checks doubling a picture into an image supplied by the caller, and the covered rectangle that
 * comes back with it. The first test draws only that covered part and compares it with a whole
 * doubled picture or, on a scaled screen, with JUCE's stretched draw. The second pins down the
 * rectangle itself and requires clear pixels outside it, which is what allows a draw to skip them.
 */
#include "gui/look/PictureDoubler.h"
#include "support/PictureDifference.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image softShapes (int w, int h)
    {
        juce::Image picture (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (picture);
        g.setColour (juce::Colours::orange.withAlpha (0.6f));
        g.fillEllipse ((float) w * 0.2f, (float) h * 0.2f, (float) w * 0.5f, (float) h * 0.4f);
        g.setColour (juce::Colours::cyan.withAlpha (0.8f));
        // Running from corner to corner, the line makes the drawn part reach all four edges of the
        // picture.
        g.drawLine (0.0f, (float) h, (float) w, 0.0f, 3.0f);
        return picture;
    }

    // Width and height are logical; the image gets the scaled size, rounded up, and paint goes on
    // working in logical units.
    juce::Image paintOnGrey (int w, int h, float scale, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image target (juce::Image::ARGB, (int) std::ceil ((float) w * scale), (int) std::ceil ((float) h * scale),
                            true, juce::SoftwareImageType());
        juce::Graphics g (target);
        g.fillAll (juce::Colour (0xff404448));
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
        return target;
    }
}

TEST (PictureDoubler, APictureDoubledAheadDrawsAsTheWholeDoubledPictureWould)
{
    // Doubled on another thread into an image of its own, then only its covered part blitted:
    // the same pixels as the whole doubled picture blitted; on a scaled screen about what the
    // half-size picture drawn scaled gives.
    struct Case { int w, h; juce::Rectangle<float> area; float scale; int tolerance; };
    // The second area is one pixel short of the doubled 66 x 42 each way, so the last column and
    // row must be cut off. Only the scaled case has a tolerance, as its two sides are resampled
    // differently.
    const Case cases[] =
    {
        { 64, 40, { 0.0f, 0.0f, 128.0f, 80.0f }, 1.0f, 0 },
        { 33, 21, { 1.0f, 1.0f, 65.0f, 41.0f }, 1.0f, 0 },
        { 64, 40, { 0.0f, 0.0f, 128.0f, 80.0f }, 2.0f, 24 },
    };

    for (const auto& c : cases)
    {
        const auto picture = softShapes (c.w, c.h);
        // Must be exactly twice the picture. It starts uncleared, so the doubling has to fill it.
        juce::Image ahead (juce::Image::ARGB, 2 * c.w, 2 * c.h, false, juce::SoftwareImageType());
        PictureDoubler early, late;
        const auto covered = early.makeDoubledInto (picture, ahead);

        // One column and row more than the area needs, so that drawing past its right or bottom
        // edge would show: the first case paints on 129 x 81.
        const auto w = (int) c.area.getRight() + 1, h = (int) c.area.getBottom() + 1;
        const auto blitted = paintOnGrey (w, h, c.scale, [&] (juce::Graphics& g) { PictureDoubler::drawDoubled (g, ahead, c.area, covered); });
        const auto whole = paintOnGrey (w, h, c.scale, [&] (juce::Graphics& g)
        {
            if (c.scale != 1.0f)
            {
                g.drawImage (picture, c.area);
                return;
            }

            // The doubled picture keeps its size and is placed at the area's corner, with the clip
            // trimming what sticks out.
            const auto target = c.area.toNearestInt();
            g.reduceClipRegion (target);
            g.drawImageAt (late.makeDoubled (picture), target.getX(), target.getY());
        });

        EXPECT_LE (largestPictureDifference (blitted, whole), c.tolerance) << c.w << " x " << c.h << " at scale " << c.scale;
    }
}

TEST (PictureDoubler, EverythingOutsideTheCoveredPartIsTransparent)
{
    struct Case { const char* name; std::function<void (juce::Graphics&)> paint; juce::Rectangle<int> expected; };
    // The expected part is the doubled shape plus one pixel on each side, cut at the image's
    // edges. Pixel (10, 5) doubles to 20..21 by 10..11 and so gives 19..22 by 9..12; at the top
    // left only the right and bottom margins remain. The faint band, with an alpha of about 5 in
    // 255, must still count as covered.
    const Case cases[] =
    {
        { "empty",        [] (juce::Graphics&) {},                                                     {} },
        { "one pixel",    [] (juce::Graphics& g) { g.fillRect (10, 5, 1, 1); },                        { 19, 9, 4, 4 } },
        { "top left",     [] (juce::Graphics& g) { g.fillRect (0, 0, 1, 1); },                         { 0, 0, 3, 3 } },
        { "bottom right", [] (juce::Graphics& g) { g.fillRect (39, 29, 1, 1); },                       { 77, 57, 3, 3 } },
        { "faint band",   [] (juce::Graphics& g) { g.setOpacity (0.02f); g.fillRect (4, 12, 20, 6); }, { 7, 23, 42, 14 } },
    };

    for (const auto& c : cases)
    {
        juce::Image picture (juce::Image::ARGB, 40, 30, true, juce::SoftwareImageType());
        {
            juce::Graphics g (picture);
            g.setColour (juce::Colours::white);
            c.paint (g);
        }

        juce::Image doubled (juce::Image::ARGB, 80, 60, false, juce::SoftwareImageType());
        doubled.clear (doubled.getBounds(), juce::Colours::red);   // every pixel is written
        PictureDoubler doubler;
        const auto covered = doubler.makeDoubledInto (picture, doubled).getIntersection (doubled.getBounds());

        EXPECT_EQ (covered, c.expected) << c.name;

        // Any red left from the clear above would read 0xffff0000 here and fail.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                if (! covered.contains (x, y))
                    ASSERT_EQ (doubled.getPixelAt (x, y).getARGB(), 0u) << c.name << " at " << x << ", " << y;
    }
}
