#include "gui/look/DirectPixelRenderer.h"
#include "gui/look/EdgeFadeFilter.h"
#include "support/PictureDifference.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

TEST (EdgeFadeFilter, BorderIsThreePercentOfTheSmallerSideAtMostForty)
{
    struct Case { int w, h, border; };

    for (const auto& c : { Case { 100, 1000, 3 }, Case { 1000, 100, 3 }, Case { 4000, 4000, 40 },
                           Case { 1280, 720, 21 }, Case { 20, 20, 0 } })
        EXPECT_EQ (EdgeFadeFilter::getBorderSize (c.w, c.h, 0.03f), c.border) << c.w << " x " << c.h;
}

TEST (EdgeFadeFilter, EdgesFadeOutAndTheInsideIsKeptExactly)
{
    EdgeFadeFilter filter;
    const auto colour = juce::Colour::fromRGBA (200, 120, 40, 220);
    juce::Image source (juce::Image::ARGB, 400, 300, true, juce::SoftwareImageType());
    source.clear (source.getBounds(), colour);

    juce::Image faded;
    filter.fadeInto (source, faded);
    ASSERT_EQ (faded.getBounds(), source.getBounds());

    // Border 9: the corner is gone, the inside untouched, the edge rises toward the inside.
    EXPECT_EQ (faded.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (faded.getPixelAt (200, 150), source.getPixelAt (200, 150));
    EXPECT_EQ (faded.getPixelAt (20, 150), source.getPixelAt (20, 150));

    int previous = -1;

    for (int x = 0; x <= 9; ++x)
    {
        const int alpha = faded.getPixelAt (x, 150).getAlpha();
        EXPECT_GE (alpha, previous) << x;
        previous = alpha;
    }

    EXPECT_LT (faded.getPixelAt (0, 150).getAlpha(), 40);
}

TEST (EdgeFadeFilter, MaskIsRebuiltOnlyWhenSizeOrFadeChange)
{
    EdgeFadeFilter filter;
    const auto* first = filter.getMask (200, 100).getPixelData();
    EXPECT_EQ (filter.getMask (200, 100).getPixelData(), first);

    filter.setFade (0.1f);
    const auto* refaded = filter.getMask (200, 100).getPixelData();
    EXPECT_NE (refaded, first);
    EXPECT_NE (filter.getMask (201, 100).getPixelData(), refaded);
}

TEST (EdgeFadeFilter, AsAComponentEffectItDrawsTheFadedImage)
{
    EdgeFadeFilter filter;
    juce::Image source (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
    source.clear (source.getBounds(), juce::Colours::white);

    juce::Image target (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
    {
        juce::Graphics g (target);
        filter.applyEffect (source, g, 1.0f, 1.0f);
    }

    EXPECT_EQ (target.getPixelAt (100, 100), juce::Colours::white);
    EXPECT_EQ (target.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (EdgeFadeFilter, KeepsItsPictureBetweenPaintsAndFadesOnlyTheClip)
{
    EdgeFadeFilter filter;
    juce::Image source (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
    juce::Image target (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());

    const auto paint = [&] (juce::Colour colour, juce::Rectangle<int> clip)
    {
        source.clear (source.getBounds(), colour);
        juce::Graphics g (target);
        g.reduceClipRegion (clip);
        filter.applyEffect (source, g, 1.0f, 1.0f);
    };

    paint (juce::Colours::white, target.getBounds());
    const auto* kept = filter.getFadedImage().getPixelData();
    ASSERT_NE (kept, nullptr);

    paint (juce::Colours::red, { 50, 20, 30, 30 });
    EXPECT_EQ (filter.getFadedImage().getPixelData(), kept) << "no new picture for a paint of the same size";
    EXPECT_EQ (target.getPixelAt (60, 30), juce::Colours::red);
    EXPECT_EQ (filter.getFadedImage().getPixelAt (150, 50), juce::Colours::white) << "outside the clip nothing was faded again";

    paint (juce::Colours::red, target.getBounds());
    EXPECT_EQ (filter.getFadedImage().getPixelAt (150, 50), juce::Colours::red);
}

// Under an editor's scale a component's corner falls a fraction off a whole pixel: the faded
// picture (already the physical pixels) was resampled over every pixel, several times the cost of
// a copy, and blurred by the fraction. It is copied to the nearest whole pixel instead.
TEST (EdgeFadeFilter, AFractionOffAWholePixelThePictureIsCopiedNotResampled)
{
    EdgeFadeFilter filter;
    juce::Image source (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            source.setPixelAt (x, y, ((x + y) & 1) != 0 ? juce::Colours::white : juce::Colours::black);

    for (const auto fraction : { 0.3f, 0.45f })
    {
        SCOPED_TRACE (fraction);
        juce::Image target (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());

        {
            juce::Graphics g (target);
            g.addTransform (juce::AffineTransform::translation (fraction, fraction));
            filter.applyEffect (source, g, 1.44f, 1.0f);
        }

        // Inside the faded border the checkerboard is there pixel for pixel, not greyed.
        int resampled = 0;

        for (int y = 20; y < 80; ++y)
            for (int x = 20; x < 180; ++x)
                resampled += target.getPixelAt (x, y) != source.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (resampled, 0);
    }
}

// A component that repaints a band every frame paints it through paintFaded: the same pixels as
// the filter installed as the component's effect, which paints the whole component into a new
// picture for every paint.
TEST (EdgeFadeFilter, PaintingFadedShowsWhatTheComponentEffectShowsOnlyWhereItPaints)
{
    /** Diagonal stripes and a filled circle: edges at every angle. */
    struct Painting : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.setColour (colour);

            for (int x = -getHeight(); x < getWidth(); x += 7)
                g.drawLine ((float) x, (float) getHeight(), (float) (x + getHeight()), 0.0f, 1.5f);

            g.fillEllipse (getLocalBounds().toFloat().reduced (12.0f));
        }

        juce::Colour colour { juce::Colours::orange };
        int paints = 0;
    };

    for (const auto scale : { 1.0f, 2.0f, 1.25f })
    {
        SCOPED_TRACE (scale);
        Painting component;
        component.setBounds (0, 0, 120, 60);
        const auto pixels = (component.getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();

        const auto render = [&] (juce::Image& target, juce::Rectangle<int> clip, auto&& draw)
        {
            juce::Graphics g (target);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (clip);
            draw (g);
        };

        // The component effect's picture, whole.
        EdgeFadeFilter asEffect;
        juce::Image expected (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true, juce::SoftwareImageType());
        component.setComponentEffect (&asEffect);
        render (expected, component.getLocalBounds(), [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
        component.setComponentEffect (nullptr);

        // Painted faded: first whole, then a band in another colour over a kept picture.
        EdgeFadeFilter filter;
        juce::Image shown (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true, juce::SoftwareImageType());
        const auto paintFaded = [&] (juce::Graphics& g) { filter.paintFaded (g, component.getLocalBounds(), [&] (juce::Graphics& inside) { component.paint (inside); }); };
        render (shown, component.getLocalBounds(), paintFaded);

        EXPECT_EQ (countDifferingPixels (expected, shown), 0) << "pixels that differ from the component effect's";

        component.colour = juce::Colours::skyblue;
        const juce::Rectangle<int> band (0, 20, 120, 10);
        const auto bandPixels = (band.toFloat() * scale).getSmallestIntegerContainer();
        const auto before = shown.createCopy();
        render (shown, band, paintFaded);

        auto changedOutside = 0, changedInside = 0;

        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                (bandPixels.contains (x, y) ? changedInside : changedOutside) += shown.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;

        EXPECT_GT (changedInside, 0) << "the band shows the new colour";
        EXPECT_EQ (changedOutside, 0);
        EXPECT_EQ (filter.getFadedImage().getPixelAt (pixels.getWidth() / 2, (int) (45.0f * scale)),
                   asEffect.getFadedImage().getPixelAt (pixels.getWidth() / 2, (int) (45.0f * scale)))
            << "the kept picture outside the band is the first one";
    }
}

// A component that finishes its painting with a translucent picture (a glow) hands it to
// paintFaded, which lays it in the pass that fades the repainted areas: the window shows the
// same pixels as when the painting draws the picture last, and so does the kept picture, whether
// the graphics draws into a window's image (written directly) or into a plain picture.
TEST (EdgeFadeFilter, APictureLaidInTheFadesPassShowsWhatPaintingItLastShows)
{
    struct Case { float scale; bool direct; };

    for (const auto& c : { Case { 1.0f, false }, Case { 1.0f, true }, Case { 2.0f, false }, Case { 2.0f, true },
                           Case { 1.5f, true }, Case { 1.25f, false } })
    {
        SCOPED_TRACE (juce::String (c.scale) + (c.direct ? " direct" : " plain"));
        const juce::Rectangle<int> bounds (0, 0, 120, 60);
        const auto pixels = (bounds.toFloat() * c.scale).getSmallestIntegerContainer();
        const auto size = EdgeFadeFilter::pictureSize (bounds, c.scale);

        // The laid picture: a translucent radial glow and an opaque corner.
        juce::Image glow (juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (glow);
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.6f), 30.0f, 20.0f,
                                                     juce::Colours::red.withAlpha (0.0f), 150.0f, 90.0f, true));
            g.fillAll();
            g.setColour (juce::Colours::green);
            g.fillRect (0, 0, size.getWidth() / 4, size.getHeight() / 3);
        }

        juce::Colour stripes = juce::Colours::orange;
        const auto paintStripes = [&] (juce::Graphics& g)
        {
            g.setColour (stripes);

            for (int x = -60; x < 120; x += 7)
                g.drawLine ((float) x, 60.0f, (float) (x + 60), 0.0f, 1.5f);
        };

        const auto paintWithGlowLast = [&] (juce::Graphics& inside)
        {
            paintStripes (inside);
            const juce::Graphics::ScopedSaveState state (inside);
            inside.addTransform (juce::AffineTransform::scale ((float) bounds.getWidth() / (float) size.getWidth(),
                                                               (float) bounds.getHeight() / (float) size.getHeight()));
            inside.drawImageAt (glow, 0, 0);
        };

        // Both onto an opaque backdrop, first whole (glow painted), then a band in a new colour.
        const auto render = [&] (juce::Image& target, juce::Rectangle<int> clip, auto&& draw)
        {
            std::optional<DirectPixelRenderer> renderer;

            if (c.direct)
                renderer.emplace (target, juce::Point<int>(), juce::RectangleList<int> (target.getBounds()));

            auto g = c.direct ? std::make_unique<juce::Graphics> (*renderer) : std::make_unique<juce::Graphics> (target);
            g->addTransform (juce::AffineTransform::scale (c.scale));
            g->reduceClipRegion (clip);
            draw (*g);
        };

        EdgeFadeFilter painted, laid;
        juce::Image expected (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true, juce::SoftwareImageType());
        expected.clear (expected.getBounds(), juce::Colours::darkslateblue);
        auto shown = expected.createCopy();
        render (expected, bounds, [&] (juce::Graphics& g) { painted.paintFaded (g, bounds, paintWithGlowLast); });
        render (shown, bounds, [&] (juce::Graphics& g) { laid.paintFaded (g, bounds, paintWithGlowLast); });

        stripes = juce::Colours::skyblue;
        const juce::RectangleList<int> band (juce::Rectangle<int> (0, 20, 120, 13));
        render (expected, band.getBounds(), [&] (juce::Graphics& g) { painted.paintFaded (g, bounds, band, paintWithGlowLast); });
        render (shown, band.getBounds(), [&] (juce::Graphics& g) { laid.paintFaded (g, bounds, band, paintStripes, glow); });

        EXPECT_EQ (countDifferingPixels (expected, shown), 0);
        EXPECT_EQ (countDifferingPixels (painted.getFadedImage(), laid.getFadedImage()), 0) << "the kept pictures";
    }
}
