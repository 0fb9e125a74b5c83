#include "gui/synth/ScopeScreenFrames.h"
#include "support/PictureDifference.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    constexpr juce::uint32 background = 0xff101418;

    /** A scope frame: soft translucent bands, and a trace whose rows move with the frame's number
        (so each frame changes a band of rows, and the bands wander).
    */
    juce::Image frameNumber (int n, int w, int h)
    {
        juce::Image frame (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (frame);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange.withAlpha (0.6f), 0.0f, 0.0f,
                                                 juce::Colours::cyan.withAlpha (0.1f), (float) w, (float) h, false));
        g.fillRect (0, 0, w, h / 3);
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.fillRect (0, h / 3 + (n * 7) % (h / 2), w, 3);
        return frame;
    }

    /** The rows in which two frames differ (the whole frame when there is no frame before). */
    juce::Rectangle<int> rowsBetween (const juce::Image& a, const juce::Image& b)
    {
        if (! b.isValid())
            return a.getBounds();

        auto top = a.getHeight(), bottom = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y + 1);
                    break;
                }

        return bottom > top ? juce::Rectangle<int> (0, top, a.getWidth(), bottom - top) : juce::Rectangle<int>();
    }

    /** The frame brought up to the layout's pixels whole, by a composer of its own. */
    juce::Image composedWhole (const juce::Image& frame, const ScopeFrameComposer::Layout& layout)
    {
        ScopeFrameComposer composer;
        juce::Image picture;
        composer.compose (picture, layout, { 0, 0, layout.size.x, layout.size.y }, frame);
        return picture;
    }
}

// Each frame the drawing thread hands over carries the picture a paint would have made of it at
// the screen's pixels, though each slot's picture is only brought up to date in the rows the frames
// since it was last filled changed, and the screen takes only some of the frames.
TEST (ScopeScreenFrames, EachFrameTakenCarriesThePictureOfItWhole)
{
    struct Case { int w, h; float scale; int takeEvery; };
    const Case cases[] = {
        { 600, 400, 1.0f, 1 },    // doubled exactly
        { 600, 400, 1.0f, 3 },
        { 1078, 715, 1.25f, 1 },  // stretched
        { 1078, 715, 2.5f, 2 },
        { 301, 203, 1.75f, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + " at " + juce::String (c.scale) + ", taking every "
                      + juce::String (c.takeEvery));
        const ScopeFrameComposer::Layout layout { { c.w, c.h }, c.scale, background };
        ScopeScreenFrames frames;
        frames.setLayout (layout);
        juce::Image before;

        for (int n = 1; n <= 12; ++n)
        {
            const auto frame = frameNumber (n, c.w / 2, c.h / 2);
            frames.fill (frame, n, rowsBetween (frame, before));
            frames.publish();
            before = frame;

            if (n % c.takeEvery != 0)
                continue;

            ASSERT_TRUE (frames.takeNewest());
            const auto& shown = frames.getShown();
            EXPECT_EQ (shown.number, n);
            EXPECT_EQ (countDifferingPixels (shown.frame, frame), 0) << "frame " << n;
            ASSERT_TRUE (shown.layout == layout);
            EXPECT_EQ (largestPictureDifference (shown.picture, composedWhole (frame, layout)), 0) << "frame " << n;
        }

        EXPECT_FALSE (frames.takeNewest()) << "nothing new since";
    }
}

// A new size, scale or colour makes the next frame's picture whole at it, though the frame itself
// changed only a few rows.
TEST (ScopeScreenFrames, ANewSizeScaleOrColourMakesThePictureAgain)
{
    const ScopeFrameComposer::Layout first { { 600, 400 }, 1.5f, background };

    struct Case { const char* what; ScopeFrameComposer::Layout next; };
    const Case cases[] = {
        { "scale", { { 600, 400 }, 2.0f, background } },
        { "scale at 1:1", { { 600, 400 }, 1.0f, background } },
        { "size", { { 640, 420 }, 1.5f, background } },
        { "colour", { { 600, 400 }, 1.5f, 0xff203040 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopeScreenFrames frames;
        frames.setLayout (first);

        const auto a = frameNumber (1, 300, 200), b = frameNumber (2, 300, 200);
        frames.fill (a, 1, a.getBounds());
        frames.publish();
        ASSERT_TRUE (frames.takeNewest());
        EXPECT_EQ (frames.getShown().picture.getWidth(), 900);

        frames.setLayout (c.next);
        frames.fill (b, 2, rowsBetween (b, a));
        frames.publish();
        ASSERT_TRUE (frames.takeNewest());

        const auto& shown = frames.getShown();
        ASSERT_TRUE (shown.layout == c.next);
        EXPECT_EQ (shown.picture.getWidth(), c.next.getPhysicalSize().x);
        EXPECT_EQ (shown.picture.getHeight(), c.next.getPhysicalSize().y);
        EXPECT_EQ (largestPictureDifference (shown.picture, composedWhole (b, c.next)), 0);
    }
}

// Without a layout (no paint yet) a frame is handed over with no picture; clearing (a new size)
// forgets every frame.
TEST (ScopeScreenFrames, NoLayoutNoPictureAndClearingForgetsTheFrames)
{
    ScopeScreenFrames frames;
    const auto a = frameNumber (1, 100, 60);
    frames.fill (a, 1, a.getBounds());
    frames.publish();
    ASSERT_TRUE (frames.takeNewest());
    EXPECT_TRUE (frames.getShown().frame.isValid());
    EXPECT_FALSE (frames.getShown().picture.isValid());

    frames.clear();
    EXPECT_FALSE (frames.takeNewest());
    EXPECT_FALSE (frames.getShown().frame.isValid());
    EXPECT_EQ (frames.getShown().number, 0);
}

// Frames and pictures change hands through three slots: once each slot holds a frame and a
// picture of the size, no frame brings new images.
TEST (ScopeScreenFrames, TheSlotsKeepTheirImagesFromFrameToFrame)
{
    const ScopeFrameComposer::Layout layout { { 600, 400 }, 2.5f, background };
    ScopeScreenFrames frames;
    frames.setLayout (layout);
    std::set<const void*> frameData, pictureData;
    juce::Image before;

    for (int n = 1; n <= 30; ++n)
    {
        const auto frame = frameNumber (n, 300, 200);
        frames.fill (frame, n, rowsBetween (frame, before));
        frames.publish();
        before = frame;

        if (n % 2 == 0 || n < 6)
        {
            ASSERT_TRUE (frames.takeNewest());
            frameData.insert (frames.getShown().frame.getPixelData());
            pictureData.insert (frames.getShown().picture.getPixelData());
        }
    }

    EXPECT_EQ (frameData.size(), 3u);
    EXPECT_EQ (pictureData.size(), 3u);
}
