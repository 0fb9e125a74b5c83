/*
 * Draws fixed scenes both through a KeptPainting and by a reference route, then compares the
 * resulting pixels. The opaque scene must match direct painting exactly, the translucent one
 * within a small rounding allowance, and the partial draw must give the same pixels through two
 * renderers. The count from getNumPaintings shows whether a draw painted afresh or reused the kept
 * picture, which the pixels alone cannot tell. Size and key are handed to draw as arguments, while
 * the scale reaches it only through the transform on the graphics.
 */
#include "gui/look/KeptPainting.h"
#include "support/WindowRenderer.h"

#include <gtest/gtest.h>

namespace
{
    /** An opaque painting with a picture, a radial gradient and text: what a kept painting holds. */
    void paintSomething (juce::Graphics& g, int w, int h, juce::Colour tint)
    {
        // The opaque fill comes first, so the translucent layers after it blend over a known
        // colour and leave no see-through pixel.
        g.fillAll (juce::Colour (0xff203040));
        juce::Image tile (juce::Image::ARGB, 30, 20, true);
        juce::Graphics (tile).fillAll (juce::Colours::orange.withAlpha (0.5f));
        g.setFillType (juce::FillType (tile, juce::AffineTransform()));
        g.fillRect (10, 10, w / 2, h / 2);
        // The radius runs from the centre to seven eighths of each side: at 120 x 80 from (60, 40)
        // to (105, 70), about 54 units. The corners lie about 72 away, so they get the full tint.
        g.setGradientFill (juce::ColourGradient (tint.withAlpha (0.25f), (float) (w / 2), (float) (h / 2),
                                                 tint, (float) (w * 7 / 8), (float) (h * 7 / 8), true));
        g.fillRect (0, 0, w, h);
        g.setColour (juce::Colours::white);
        g.drawText ("kept", 0, 0, w, h, juce::Justification::centred);
    }

    /** The window's pixels after one draw at a scale, either through the kept painting or directly. */
    juce::Image drawAtScale (float scale, int w, int h, KeptPainting* kept, juce::uint64 key = 1)
    {
        // The cast cuts off fractions, so sizes and scales should multiply to whole pixels, as 120
        // x 80 at 1.5 does with 180 x 120. A new cleared window for each call means that nothing
        // from an earlier draw can stand in for a missing one.
        juce::Image window (juce::Image::ARGB, (int) ((float) w * scale), (int) ((float) h * scale), true);
        juce::Graphics g (window);
        g.addTransform (juce::AffineTransform::scale (scale));
        const auto paint = [&] (juce::Graphics& target) { paintSomething (target, w, h, juce::Colours::darkblue); };

        if (kept != nullptr)
            kept->draw (g, w, h, key, paint);
        else
            paint (g);

        return window;
    }

    // Compares exactly, alpha included. The loops follow the size of a, so both images must have
    // the same size.
    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return n;
    }
}

TEST (KeptPainting, LooksExactlyLikePaintingDirectlyAtEveryScale)
{
    for (const auto scale : { 1.0f, 2.0f, 1.5f })
    {
        // Made anew for each scale, so the count of 1 below covers two draws: the first paints,
        // the second reuses its picture.
        KeptPainting kept;
        const auto direct = drawAtScale (scale, 120, 80, nullptr);
        EXPECT_EQ (differingPixels (drawAtScale (scale, 120, 80, &kept), direct), 0) << scale;
        EXPECT_EQ (differingPixels (drawAtScale (scale, 120, 80, &kept), direct), 0) << scale << " (from the kept picture)";
        EXPECT_EQ (kept.getNumPaintings(), 1) << scale;
    }
}

TEST (KeptPainting, PaintsAgainOnlyWhenTheSizeScaleOrKeyChange)
{
    KeptPainting kept;
    // The last field is the running total expected after the step, not the paintings of that step
    // alone. Every step relies on the ones before it, so a step put in the middle shifts the
    // totals after it.
    struct Step { float scale; int w, h; juce::uint64 key; int paintings; };

    for (const auto& s : { Step { 1.0f, 100, 50, 7, 1 }, Step { 1.0f, 100, 50, 7, 1 },     // unchanged: blitted
                           Step { 1.0f, 101, 50, 7, 2 }, Step { 1.0f, 101, 60, 7, 3 },     // size
                           Step { 2.0f, 101, 60, 7, 4 }, Step { 2.0f, 101, 60, 7, 4 },     // pixel scale
                           Step { 2.0f, 101, 60, 8, 5 }, Step { 2.0f, 101, 60, 8, 5 } })   // key
    {
        drawAtScale (s.scale, s.w, s.h, &kept, s.key);
        EXPECT_EQ (kept.getNumPaintings(), s.paintings) << s.w << "x" << s.h << " @" << s.scale << " key " << s.key;
    }

    // The next draw repeats the last step's size, scale and key, so only the reset can raise the
    // total from 5 to 6.
    kept.reset();
    drawAtScale (2.0f, 101, 60, &kept, 8);
    EXPECT_EQ (kept.getNumPaintings(), 6);

    drawAtScale (1.0f, 0, 60, &kept, 8);   // nothing to draw
    EXPECT_EQ (kept.getNumPaintings(), 6);
}

// A plain sum would fail here: 0 + 1 + 2 equals 0 + 2 + 1, and adding another zero would change
// nothing. Mixing in a zero must still move the key on.
TEST (KeptPainting, KeyStepsDependOnOrderAndEveryValue)
{
    const auto a = KeptPainting::mix (KeptPainting::mix (0, 1), 2);
    EXPECT_NE (a, KeptPainting::mix (KeptPainting::mix (0, 2), 1));
    EXPECT_NE (a, KeptPainting::mix (KeptPainting::mix (0, 1), 3));
    EXPECT_NE (KeptPainting::mix (0, 0), KeptPainting::mix (KeptPainting::mix (0, 0), 0));
}

TEST (KeptPainting, ATranslucentPaintingBlendsOverWhatIsBelowAsDrawingItDirectlyWould)
{
    // An overlay: a see-through gradient over a picture that is not part of the painting.
    const auto overlay = [] (juce::Graphics& g, int w, int h)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.1f), 0.0f, 0.0f,
                                                 juce::Colours::navy.withAlpha (0.6f), (float) w, (float) h, false));
        g.fillAll();
    };

    for (const auto scale : { 1.0f, 2.0f })
    {
        // The overlay leaves pixels see-through, so false is passed here, unlike for the opaque
        // painting above, which uses the default.
        KeptPainting kept (false);
        const int w = 90, h = 60;
        juce::Image direct (juce::Image::ARGB, (int) ((float) w * scale), (int) ((float) h * scale), true);
        // Copied while still blank, so both targets start out equal and get the same checkerboard
        // before the overlay.
        juce::Image viaKept = direct.createCopy();

        for (auto* target : { &direct, &viaKept })
        {
            juce::Graphics g (*target);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.fillCheckerBoard ({ 0.0f, 0.0f, (float) w, (float) h }, 10.0f, 10.0f, juce::Colours::orange, juce::Colours::darkgreen);

            if (target == &direct)
                overlay (g, w, h);
            else
                kept.draw (g, w, h, 1, [&] (juce::Graphics& picture) { overlay (picture, w, h); });
        }

        EXPECT_EQ (kept.getNumPaintings(), 1) << scale;
        const auto centre = direct.getBounds().getCentre();
        EXPECT_NE (viaKept.getPixelAt (centre.x, centre.y), juce::Colours::orange) << "the overlay was blended";

        // Holds the largest difference found in a single colour channel, so one bad pixel fails
        // the test however many others match. Alpha is not compared.
        int worst = 0;

        for (int y = 0; y < direct.getHeight(); ++y)
            for (int x = 0; x < direct.getWidth(); ++x)
            {
                const auto a = direct.getPixelAt (x, y), b = viaKept.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()) });
            }

        // At most rounding apart.
        EXPECT_LE (worst, 2) << scale;
    }
}

TEST (KeptPainting, DrawnExceptSomePixelsIntoTheWindowsImageItLooksLikeJucesOwnBlit)
{
    // A translucent overlay over a whole grown editor, drawn over a repaint made of several
    // rectangles with the pixels other views carry left out: written into the window's image by
    // our renderer, and through JUCE's renderer alone, the pixels must be the same.
    const int w = 150, h = 110;
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    juce::Random random (17);
    juce::Image source (juce::Image::ARGB, 40, 30, false, juce::SoftwareImageType());

    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
        {
            // Columns 0, 7, 14 and so on are fully transparent, columns 1, 8, 15 opaque, and the
            // rest random, so both extremes of blending occur beside partial alpha in every row.
            const auto alpha = (juce::uint8) (x % 7 == 0 ? 0 : x % 7 == 1 ? 255 : random.nextInt (256));
            source.setPixelAt (x, y, juce::Colour::fromRGBA ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                             (juce::uint8) random.nextInt (256), alpha));
        }

    const auto overlay = [&] (juce::Graphics& g)
    {
        // Low quality takes the nearest source pixel. Smoothing would mix neighbouring columns and
        // lose many of the exact 0 and 255 alphas set above.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (source, juce::Rectangle<float> ((float) w, (float) h));
    };

    struct Case { float scale; juce::Point<int> origin; };
    const Case cases[] = { { 1.0f, { 0, 0 } }, { 1.25f, { 3, 2 } }, { 1.5f, { 0, 0 } }, { 1.9375f, { 5, 1 } }, { 2.0f, { 2, 3 } }, { 2.5f, { 0, 0 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("scale " + std::to_string (c.scale));
        KeptPainting kept (false);
        // drawExcept is given no paint function, so the picture has to be made beforehand. Both
        // renderers then draw from this same picture, and a difference can only come from the
        // drawing.
        kept.bringUpToDate (c.scale, w, h, 1, { w, h }, overlay);

        // The origin is scaled along with the size, and two spare pixels lie beyond the far edges.
        // At 1.9375 with origin (5, 1), 155 x 111 units become 300.3 x 215.1, rounded up to 301 x
        // 216, giving a window of 303 x 218.
        const auto pw = (int) std::ceil ((float) (w + c.origin.x) * c.scale) + 2, ph = (int) std::ceil ((float) (h + c.origin.y) * c.scale) + 2;
        juce::RectangleList<int> leftOut;   // physical pixels of the kept picture

        // These include a single pixel and areas reaching past the picture: at scale 1 it is 150 x
        // 110, so the rectangles starting at y 120 and y 150 miss it entirely.
        for (const auto& r : { juce::Rectangle<int> (10, 8, 40, 30), juce::Rectangle<int> (60, 8, 25, 90), juce::Rectangle<int> (0, 120, 300, 7),
                               juce::Rectangle<int> (90, 40, 1, 1), juce::Rectangle<int> (140, 150, 60, 200) })
            leftOut.add (r);

        const auto drawInto = [&] (juce::Image& window, bool ours)
        {
            // Both images are created uncleared, so this fill gives them the same backdrop. Pixels
            // outside the repaint areas must keep it.
            window.clear (window.getBounds(), juce::Colour (0xff306080));
            juce::RectangleList<int> repaint;   // the window's pixels being painted again

            for (const auto& r : { juce::Rectangle<int> (0, 0, pw, 20), juce::Rectangle<int> (15, 30, 70, 60), juce::Rectangle<int> (100, 25, 90, 160),
                                   juce::Rectangle<int> (5, 140, 60, 70), juce::Rectangle<int> (0, ph - 9, pw / 2, 9) })
                repaint.add (r);

            // Declared before the graphics, which refers to it, so that it is destroyed after it.
            const auto renderer = makeWindowRenderer (ours, window, repaint);

            juce::Graphics g (*renderer);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            // Set after the scale, so the origin counts in unscaled units: (3, 2) at 1.25 moves
            // the picture by 3.75 x 2.5 pixels, a fraction off the pixel grid. The left-out areas
            // are in the picture's pixels and move with it, while the repaint areas stay fixed in
            // the window.
            g.setOrigin (c.origin);
            kept.drawExcept (g, leftOut);
        };

        juce::Image ours (juce::Image::ARGB, pw, ph, false, juce::SoftwareImageType()), juces (ours.createCopy());
        drawInto (ours, true);
        drawInto (juces, false);

        int differing = 0, blended = 0;

        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
            {
                differing += ours.getPixelAt (x, y) != juces.getPixelAt (x, y) ? 1 : 0;
                blended += ours.getPixelAt (x, y) != juce::Colour (0xff306080) ? 1 : 0;
            }

        EXPECT_EQ (differing, 0);
        // Two draws that both did nothing would also agree. At scale 1 the window is 152 x 112, so
        // more than 2128 pixels must differ from the backdrop.
        EXPECT_GT (blended, pw * ph / 8) << "the overlay shows";
    }
}
