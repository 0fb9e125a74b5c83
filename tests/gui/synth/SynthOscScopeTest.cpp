#include "gui/MouseDriver.h"
#include "gui/graphs/PictureWarp.h"
#include "gui/synth/SynthEditorFixture.h"
#include "gui/synth/ScopeFrameComposer.h"
#include "gui/synth/SynthOscScope.h"
#include "support/ComponentSnapshot.h"
#include "support/PictureDifference.h"
#include "support/WindowPictures.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace
{
    using SynthOscScopeTest = SynthEditorFixture;

    /** A premultiplied ARGB picture of random pixels, every alpha from clear to opaque. */
    juce::Image randomPicture (int w, int h, juce::Random& random)
    {
        juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()));

        return image;
    }

    /** The scope's turn and zoom of a frame: zoomed by 5 % about one point near the centre,
        turned about another.
    */
    juce::AffineTransform turnAndZoom (int w, int h, juce::Point<float> zoomOffset, float turn, juce::Point<float> turnOffset)
    {
        const auto cx = (float) w * 0.5f, cy = (float) h * 0.5f;
        return juce::AffineTransform::scale (1.05f, 1.05f, cx + zoomOffset.x, cy + zoomOffset.y)
                   .rotated (turn, cx + turnOffset.x, cy + turnOffset.y);
    }

    /** A full-scale wave whose shape turns a little with every frame the scope draws of it: the
        synthesiser plays blocks and the wave is pushed into its output queue until the scope's
        pass on this thread draws a frame (false when none came within 200 blocks).
    */
    struct TurningWave
    {
        bool drawFrame (SynthEditorFixture& fixture, SynthOscScope& scope)
        {
            const auto queue = fixture.synth->outNode.getMeterQueue (0);

            for (int blocks = 0; blocks < 200; ++blocks)
            {
                fixture.playBlock();

                for (size_t i = 0; i < wave.size(); ++i)
                    wave[i] = std::sin ((float) i * (0.04f + 0.0005f * (float) passes)) * (0.9f - 0.3f * std::cos ((float) i * 0.005f));

                queue->push (wave.data(), (int) wave.size());

                if (scope.drawPass())
                {
                    ++passes;
                    return true;
                }
            }

            return false;
        }

        std::vector<float> wave = std::vector<float> (1200);
        int passes = 0;
    };
}

TEST (SynthOscScopeGeometry, ImagesAreHalfTheSizeUpTo640By360)
{
    EXPECT_EQ (SynthOscScope::imageSizeFor (1078, 715), juce::Point<int> (539, 357));
    EXPECT_EQ (SynthOscScope::imageSizeFor (2000, 1000), juce::Point<int> (640, 360));
}

TEST (SynthOscScopeGeometry, TheTraceShortensWithPitch)
{
    struct Case { float pitch; int length; };
    const Case cases[] = { { 40.0f, 539 / 2 }, { 100.0f, 539 / 8 }, { 130.0f, 1 }, { -100.0f, 539 } };

    for (const auto& c : cases)
        EXPECT_EQ (SynthOscScope::traceLengthFor (539, c.pitch), c.length) << "pitch " << c.pitch;

    EXPECT_EQ (SynthOscScope::traceLengthFor (539, std::nullopt), 539 / 2);   // no note sounding
}

TEST (SynthOscScopeGeometry, AFrameChangesOnlyTheRowsThatDifferFromTheOneBefore)
{
    const auto frame = [] { juce::Image i (juce::Image::ARGB, 64, 40, true); juce::Graphics (i).fillAll (juce::Colours::black); return i; };
    const auto before = frame();

    struct Case { int top, bottom; };   // the rows drawn over (none: the same frame again)

    for (const auto& c : { Case { 10, 14 }, Case { 0, 1 }, Case { 39, 40 }, Case { 0, 40 }, Case { 5, 5 } })
    {
        auto after = frame();

        for (int y = c.top; y < c.bottom; ++y)
            after.setPixelAt ((y * 7) % 64, y, juce::Colours::white);

        const auto changed = SynthOscScope::changedRows (after, before);

        if (c.bottom == c.top)
            EXPECT_TRUE (changed.isEmpty()) << "equal frames";
        else
            EXPECT_EQ (changed, juce::Rectangle<int> (0, c.top, 64, c.bottom - c.top)) << c.top << ".." << c.bottom;
    }

    // A new size or format: every row.
    EXPECT_EQ (SynthOscScope::changedRows (juce::Image (juce::Image::ARGB, 64, 41, true), before), juce::Rectangle<int> (0, 0, 64, 41));
}

// The fade's whole steps leave a faded pixel on one of several values a few levels apart, which
// the drift then moves around: a frame shows a change only where it differs other than between two
// such resting pixels (a trail's last step into rest shows, a pixel starting to glow shows).
TEST (SynthOscScopeGeometry, AFrameShowsAChangeOnlyWhereItDiffersOtherThanInFadedPixels)
{
    const auto fade = juce::Colour (0xff101418).withAlpha (0.1f).getPixelARGB();

    // Where the fade leaves a pixel, from below (a blank frame) and from above (a bright trail).
    const auto restFrom = [&fade] (juce::Colour start)
    {
        auto p = start.getPixelARGB();

        for (int i = 0; i < 200; ++i)
            p.blend (fade);

        return juce::Colour (p.getRed(), p.getGreen(), p.getBlue());   // opaque: its own premultiplied pixel
    };

    const auto restLow = restFrom (juce::Colours::black), restHigh = restFrom (juce::Colours::white);
    ASSERT_NE (restLow.getARGB(), restHigh.getARGB()) << "the fade rests on more than one value";

    const auto glow = juce::Colour (0xff8070a0), brighter = juce::Colour (0xffa090c0);

    struct Change { int row; juce::Colour before, after; };
    struct Case { const char* what; std::vector<Change> changes; int top, bottom; };   // the rows shown to change (none: top == bottom)

    const Case cases[] = {
        { "resting pixels swapped", { { 10, restLow, restHigh }, { 30, restHigh, restLow } }, 0, 0 },
        { "a pixel starts to glow", { { 12, restLow, glow } }, 12, 13 },
        { "a glowing pixel comes to rest", { { 30, glow, restHigh } }, 30, 31 },
        { "a glowing pixel changes", { { 0, glow, brighter }, { 39, brighter, glow } }, 0, 40 },
        { "a glow among resting changes", { { 5, restLow, restHigh }, { 20, glow, brighter }, { 35, restHigh, restLow } }, 20, 21 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Image before (juce::Image::ARGB, 64, 40, false, juce::SoftwareImageType());
        juce::Graphics (before).fillAll (restLow);
        auto after = before.createCopy();

        for (const auto& change : c.changes)
        {
            before.setPixelAt ((change.row * 7) % 64, change.row, change.before);
            after.setPixelAt ((change.row * 7) % 64, change.row, change.after);
        }

        const auto shown = SynthOscScope::rowsShowingChange (after, before, fade);

        if (c.top == c.bottom)
            EXPECT_TRUE (shown.isEmpty()) << shown.toString() << " (the rows that differ: " << SynthOscScope::changedRows (after, before).toString() << ")";
        else
            EXPECT_EQ (shown, juce::Rectangle<int> (0, c.top, 64, c.bottom - c.top));
    }

    // A new size: every row.
    EXPECT_EQ (SynthOscScope::rowsShowingChange (juce::Image (juce::Image::ARGB, 64, 41, true), juce::Image (juce::Image::ARGB, 64, 40, true), fade),
               juce::Rectangle<int> (0, 0, 64, 41));
}

// The scope's frame is the last one moved, turned, zoomed and faded in one pass: the same pixels
// as the renderer's three steps (move, transformed draw, fill), with or without AVX2.
TEST (SynthOscScopeTrail, EachStepDrawsWhatTheRenderersStepsDraw)
{
    struct Case { int w, h, moveX, moveY; float turn; bool coversWhole; };
    const Case cases[] = {
        { 640, 360, -1, -1, 0.004f, true },   // the largest frame, as the scope mostly turns it
        { 640, 360, 0, 0, 0.0f, true },
        { 640, 360, -1, 0, -0.01f, true },
        { 640, 360, 0, -1, 0.015f, true },
        { 203, 161, -1, -1, 0.003f, true },   // a width that is no multiple of eight
        { 270, 150, -1, -1, 0.0f, true },     // more than one run of indices a row
        { 640, 360, -1, -1, 0.12f, false },   // a turn that uncovers the corners
        { 640, 360, -1, -1, -0.06f, false },
    };

    juce::Random random (7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + ", move " + juce::String (c.moveX) + ", " + juce::String (c.moveY)
                      + ", turn " + juce::String (c.turn));
        const auto frame = randomPicture (c.w, c.h, random), before = randomPicture (c.w, c.h, random);
        const auto transform = turnAndZoom (c.w, c.h, { 13.0f, -7.0f }, c.turn, { -5.0f, 11.0f });
        const auto fade = juce::Colour (0xff203040).withAlpha (0.13f);

        EXPECT_EQ (PictureWarp::coversWhole (before.getBounds(), frame.getBounds(), transform), c.coversWhole);

        auto expected = before.createCopy();
        PictureWarp::drawInSteps (expected, frame, transform, c.moveX, c.moveY, fade);

        for (const auto vectorised : { true, false })
        {
            auto drawn = before.createCopy();
            PictureWarp::moveDrawAndFade (drawn, frame, transform, c.moveX, c.moveY, fade, vectorised);
            EXPECT_EQ (countDifferingPixels (expected, drawn), 0) << (vectorised ? "vectorised" : "pixel by pixel");
        }
    }
}

// Forty frames of the scope's trail (its drift of turn, zoom, move and fade, a new trace each
// frame, each frame drawn over the one before last): the same trail as through the renderer.
TEST (SynthOscScopeTrail, ATrailOfFramesIsTheSameTrail)
{
    constexpr int w = 539, h = 357;
    const auto background = juce::Colour (0xff101418);
    const auto blank = [] { return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); };
    juce::Image warped[2] { blank(), blank() }, stepped[2] { blank(), blank() };
    juce::Random random (3);
    juce::Point<float> zoomOffset, turnOffset;
    auto turn = 0.0f;

    for (int frame = 0; frame < 40; ++frame)
    {
        const auto r = [&] { return random.nextFloat(); };
        const auto moveX = (int) (r() - 1.5f), moveY = (int) (r() - 1.5f);
        zoomOffset = { juce::jlimit (-20.0f, 20.0f, zoomOffset.x + 3.0f * (0.5f - r())), juce::jlimit (-20.0f, 20.0f, zoomOffset.y + 3.0f * (0.5f - r())) };
        turnOffset = { juce::jlimit (-20.0f, 20.0f, turnOffset.x + 3.0f * (0.5f - r())), juce::jlimit (-20.0f, 20.0f, turnOffset.y + 3.0f * (0.5f - r())) };
        turn = juce::jlimit (-0.12f, 0.12f, (turn + 0.01f * (0.5f - r())) * 0.998f);
        const auto transform = turnAndZoom (w, h, zoomOffset, turn, turnOffset);
        const auto fade = background.withAlpha (1.0f - (0.84f + 0.06f * r()));

        juce::Path trace;
        trace.startNewSubPath (0.0f, 0.5f * h);

        for (int x = 1; x < w; x += 2)
            trace.lineTo ((float) x, (0.5f + 0.3f * std::sin ((float) (x + 17 * frame) * 0.05f)) * (float) h);

        const auto into = frame % 2, from = 1 - into;
        PictureWarp::moveDrawAndFade (warped[into], warped[from], transform, moveX, moveY, fade);
        PictureWarp::drawInSteps (stepped[into], stepped[from], transform, moveX, moveY, fade);

        for (auto* picture : { &warped[into], &stepped[into] })
        {
            juce::Graphics g (*picture);
            g.setColour (juce::Colours::orange);
            g.strokePath (trace, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        ASSERT_EQ (countDifferingPixels (warped[into], stepped[into]), 0) << "frame " << frame;
    }
}

TEST (SynthOscScopeGeometry, LevelBrightnessRunsFromMinus24DecibelsToFullScale)
{
    EXPECT_FLOAT_EQ (SynthOscScope::levelBrightness (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (SynthOscScope::levelBrightness (juce::Decibels::decibelsToGain (-30.0f)), 0.0f);
    EXPECT_NEAR (SynthOscScope::levelBrightness (juce::Decibels::decibelsToGain (-12.0f)), 0.5f, 1.0e-4f);
    EXPECT_FLOAT_EQ (SynthOscScope::levelBrightness (1.0f), 1.0f);
}

TEST (SynthOscScopeGeometry, TheShowingPartsAreWhatNoOpaqueComponentAboveItCovers)
{
    // The scope at (30, 20) in its parent, 400 x 300; what each case puts beside it, and the
    // part of the scope (its coordinates) that is then hidden.
    struct Case
    {
        const char* name;
        std::function<void (juce::Component& parent, juce::OwnedArray<juce::Component>&)> build;
        juce::Rectangle<int> hidden;
    };

    const auto add = [] (juce::Component& into, juce::OwnedArray<juce::Component>& made, juce::Rectangle<int> bounds, bool opaque)
    {
        auto* c = made.add (new juce::Component());
        c->setOpaque (opaque);
        c->setBounds (bounds);
        into.addAndMakeVisible (c);
        return c;
    };

    const Case cases[] = {
        { "an opaque sibling above",
          [&] (auto& p, auto& m) { add (p, m, { 130, 120, 50, 40 }, true); },                     { 100, 100, 50, 40 } },
        { "an opaque control in a see-through panel",
          [&] (auto& p, auto& m) { add (*add (p, m, { 30, 220, 400, 100 }, false), m, { 20, 10, 100, 50 }, true); },
                                                                                                  { 20, 210, 100, 50 } },
        { "an opaque control two panels down, the outer one partly off the scope",
          [&] (auto& p, auto& m) { add (*add (*add (p, m, { 0, 0, 200, 200 }, false), m, { 10, 30, 150, 150 }, false), m, { 40, 5, 60, 30 }, true); },
                                                                                                  { 20, 15, 60, 30 } },
        { "a see-through sibling",
          [&] (auto& p, auto& m) { add (p, m, { 130, 120, 50, 40 }, false); },                    {} },
        { "an opaque sibling below the scope",
          [&] (auto& p, auto& m) { add (p, m, { 130, 120, 50, 40 }, true)->toBack(); },           {} },
        { "an opaque sibling faded",
          [&] (auto& p, auto& m) { add (p, m, { 130, 120, 50, 40 }, true)->setAlpha (0.5f); },    {} },
        { "an opaque sibling hidden",
          [&] (auto& p, auto& m) { add (p, m, { 130, 120, 50, 40 }, true)->setVisible (false); }, {} },
        { "an opaque sibling moved by a transform",
          [&] (auto& p, auto& m) { add (p, m, { 130, 120, 50, 40 }, true)->setTransform (juce::AffineTransform::translation (5.0f, 0.0f)); },
                                                                                                  {} },
        { "an opaque control in a panel that a transform moves",
          [&] (auto& p, auto& m)
          {
              auto* panel = add (p, m, { 30, 220, 400, 100 }, false);
              add (*panel, m, { 20, 10, 100, 50 }, true);
              panel->setTransform (juce::AffineTransform::translation (0.0f, 3.0f));
          },                                                                                      {} },
        { "an opaque sibling beside the scope",
          [&] (auto& p, auto& m) { add (p, m, { 440, 20, 50, 40 }, true); },                      {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component parent;
        juce::OwnedArray<juce::Component> made;
        parent.setSize (600, 400);
        SynthOscScope scope (nullptr);
        parent.addAndMakeVisible (scope);
        scope.setBounds (30, 20, 400, 300);
        c.build (parent, made);

        juce::RectangleList<int> expected (scope.getLocalBounds());
        expected.subtract (c.hidden);

        for (const auto area : { scope.getLocalBounds(), juce::Rectangle<int> (0, 100, 400, 30), juce::Rectangle<int> (0, 260, 400, 40) })
        {
            auto expectedInArea = expected;
            expectedInArea.clipTo (area);
            const auto showing = scope.getShowingParts (area);

            auto missing = expectedInArea, extra = showing;
            missing.subtract (showing);
            extra.subtract (expectedInArea);
            EXPECT_TRUE (missing.isEmpty() && extra.isEmpty()) << "asked " << area.toString() << ": showing "
                << showing.getBounds().toString() << " in " << showing.getNumRectangles() << " rectangles, expected "
                << expectedInArea.getBounds().toString() << " in " << expectedInArea.getNumRectangles();
        }
    }
}

TEST_F (SynthOscScopeTest, ResizingKeepsTheOutputQueuesSizeAndSizesTheRing)
{
    const auto capacity = synth->outNode.getMeterQueue (0)->getCapacity();

    SynthOscScope scope (synth.get());
    scope.setSize (1078, 715);

    EXPECT_EQ (scope.getImageSize(), juce::Point<int> (539, 357));
    EXPECT_EQ (scope.getRingSize(), 1078);
    EXPECT_EQ (synth->outNode.getMeterQueue (0)->getCapacity(), capacity);
}

// A held note's trail (the output at full scale, its shape turning from frame to frame) spreads
// over the scope as it drifts and fades, pictured at 1x and 2x in the snapshots folder.
TEST_F (SynthOscScopeTest, AHeldNotesTrailSpreadsOverTheScope)
{
    SynthOscScope scope (synth.get());
    scope.setSize (1078, 715);

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);

    const auto queue = synth->outNode.getMeterQueue (0);
    std::vector<float> wave (1200);
    auto frames = 0;

    for (int blocks = 0; blocks < 2000 && frames < 60; ++blocks)
    {
        playBlock();

        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = std::sin ((float) i * (0.04f + 0.0005f * (float) frames)) * (0.9f - 0.3f * std::cos ((float) i * 0.005f));

        queue->push (wave.data(), (int) wave.size());
        frames += scope.drawPass() ? 1 : 0;
    }

    ASSERT_EQ (frames, 60);

    for (const auto scale : { 1, 2 })
    {
        const auto shown = scope.createComponentSnapshot (scope.getLocalBounds(), true, (float) scale);
        const auto background = shown.getPixelAt (0, 0);
        auto lit = 0;

        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                lit += shown.getPixelAt (x, y).getBrightness() > background.getBrightness() + 0.1f ? 1 : 0;

        // One trace across the scope lights about a pixel in 250; the drifting trail of them, more.
        EXPECT_GT (lit, shown.getWidth() * shown.getHeight() / 100) << scale << "x: pixels the trail lights: " << lit;
        EXPECT_TRUE (saveComponentSnapshot (scope, getSnapshotFolder().getChildFile ("SynthOscScope-held@" + juce::String (scale) + "x.png"), (float) scale));
    }
}

// Each frame reaches the screen's pixels at the size and scale of the last paint: doubled by the
// scope's thread where they are twice the frame's (a paint blits it), else stretched by the paint
// itself (here, drawing into a snapshot and not a window, into a picture of its own). What a
// paint shows is the frame composed whole at that layout, whether it is the first paint at a new
// size or scale or one after, and a new size or scale makes it again at once. A held note's
// trail is pictured at 1x and 2x in the snapshots folder.
TEST_F (SynthOscScopeTest, APaintShowsTheFrameComposedAtItsSizeAndScale)
{
    SynthOscScope scope (synth.get());

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);

    // One pass on this thread over a wave of its own (the scope's thread draws only once the
    // frame before was taken, which only a paint or a refresh here does).
    TurningWave turning;
    const auto drawAFrame = [&] { return turning.drawFrame (*this, scope); };

    // What a paint at a scale shows, once it was asked to show the frames drawn since.
    const auto paintAt = [&scope] (float scale)
    {
        (void) scope.takeChangedArea();
        return scope.createComponentSnapshot (scope.getLocalBounds(), true, scale);
    };

    const auto composed = [&scope] (float scale, juce::Colour background)
    {
        ScopeFrameComposer composer;
        juce::Image picture;
        composer.compose (picture, { { scope.getWidth(), scope.getHeight() }, scale, background.getARGB() },
                          scope.getLocalBounds(), scope.getShownFrame());
        return picture;
    };

    // Sizes whose scaled sizes are whole (a snapshot rounds them, and would scale each way apart).
    struct Case { int w, h; float scale; };
    const Case cases[] = { { 1078, 715, 1.0f }, { 1078, 715, 2.0f }, { 1078, 714, 1.5f }, { 600, 400, 1.5f },
                           { 600, 400, 2.5f }, { 600, 400, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + " at " + juce::String (c.scale));
        scope.setSize (c.w, c.h);

        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE (drawAFrame());

        // The first paint at this size and scale brings the frame up itself.
        const auto first = paintAt (c.scale);
        const auto background = first.getPixelAt (0, 0);
        EXPECT_EQ (largestPictureDifference (first, composed (c.scale, background)), 0) << "the paint's own";

        // The frames after it: the thread's doubled pictures, or stretched anew by each paint.
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE (drawAFrame());
            const auto shown = paintAt (c.scale);
            EXPECT_EQ (largestPictureDifference (shown, composed (c.scale, background)), 0) << "frame " << i;
        }

        if (c.w == 1078 && (c.scale == 1.0f || c.scale == 2.0f))
        {
            const auto name = "SynthOscScope-thread@" + juce::String ((int) c.scale) + "x.png";
            EXPECT_TRUE (saveComponentSnapshot (scope, getSnapshotFolder().getChildFile (name), c.scale));
        }
    }
}

// A held note's frames ask for repaints only of the rows in which they show a change: a picture
// of the scope brought up to date only where it asked (as a window's is) matches the scope painted
// whole, but for the faded mottle the drift moved where nothing was asked, which stays within the
// fade's resting band, however far a bright trail drifted. Doubled (1x) and stretched (1.5x).
TEST_F (SynthOscScopeTest, WhatItsFramesAskToRepaintKeepsTheScreenOnTheFrameButForTheFadedMottle)
{
    /** Notes the areas the scope asks to repaint. */
    struct RepaintRecorder : public juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override                                   { asked.add ({ 0, 0, 1 << 20, 1 << 20 }); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override     { asked.add (area); return true; }
        void releaseResources() override {}

        juce::RectangleList<int> asked;
    };

    // The fade lays at least a tenth of the background over each pixel every frame: its whole
    // steps come to rest within 256 / 26 levels of each channel.
    constexpr int restingBand = 10;

    SynthOscScope scope (synth.get());
    scope.setSize (1078, 715);
    scope.setVisible (true);
    auto* recorder = new RepaintRecorder();
    scope.setCachedComponentImage (recorder);

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);

    // A full-scale wave whose shape turns from frame to frame: a bright trail.
    TurningWave turning;
    const auto drawAFrame = [&] { return turning.drawFrame (*this, scope); };

    for (const auto scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (juce::String (scale) + "x");
        const auto pixelsOf = [scale] (juce::Rectangle<int> area) { return (area.toFloat() * scale).getSmallestIntegerContainer(); };

        (void) scope.takeChangedArea();
        auto screen = scope.createComponentSnapshot (scope.getLocalBounds(), true, scale);

        for (int frame = 0; frame < 60; ++frame)
        {
            ASSERT_TRUE (drawAFrame());
            recorder->asked.clear();
            (void) scope.takeChangedArea();

            // What a window's paint of the asked areas would bring to the screen.
            const auto painted = scope.createComponentSnapshot (scope.getLocalBounds(), true, scale);

            for (const auto& area : recorder->asked)
            {
                const auto pixels = pixelsOf (area).getIntersection (screen.getBounds());
                const juce::Image::BitmapData from (painted, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight());
                juce::Image::BitmapData to (screen, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight(), juce::Image::BitmapData::writeOnly);

                for (int y = 0; y < pixels.getHeight(); ++y)
                    std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (pixels.getWidth() * to.pixelStride));
            }
        }

        const auto whole = scope.createComponentSnapshot (scope.getLocalBounds(), true, scale);
        const auto background = whole.getPixelAt (0, 0);
        auto lit = 0;

        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                lit += whole.getPixelAt (x, y).getBrightness() > background.getBrightness() + 0.1f ? 1 : 0;

        ASSERT_GT (lit, whole.getWidth() * whole.getHeight() / 100) << "the trail is bright";
        EXPECT_LE (largestPictureDifference (screen, whole), restingBand) << countDifferingPixels (screen, whole) << " pixels differ";
    }
}

TEST_F (SynthOscScopeTest, FramesAreDrawnOnlyWhileTheSynthesiserPlaysAndPaintedOnce)
{
    SynthOscScope scope (synth.get());
    scope.setSize (600, 400);
    MouseDriver window (scope, { 0, 0 }, { 600, 400 });
    runMessageLoopFor (100);

    // Stopped: nothing waits in the queue, nothing is drawn or repainted.
    const auto idleFrames = scope.getFramesDrawn();
    EXPECT_FALSE (scope.drawPass());
    EXPECT_FALSE (scope.hasNewFrame());

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);

    for (int i = 0; i < 8; ++i)
        playBlock();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return scope.getFramesDrawn() > idleFrames; }, 3000));
    EXPECT_GE (scope.getFade(), 0.84f);
    EXPECT_LE (scope.getFade(), 0.9f);

    // The thread may have drawn a first frame while the blocks were still being played (a busy
    // machine): it draws the rest of them in frames of their own. Once the queue holds too little
    // for a frame, a pass of this thread waits for one in progress and finds nothing to draw.
    const auto queue = synth->outNode.getMeterQueue (0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return queue->getNumReady() <= 9; }, 3000));
    EXPECT_FALSE (scope.drawPass());

    // The display refresh paints the new frame; after that the scope asks for nothing.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! scope.hasNewFrame(); }, 3000));
    runMessageLoopFor (100);
    EXPECT_FALSE (scope.hasNewFrame());
}

TEST_F (SynthOscScopeTest, AScopeUnderOpaquePanelsKeepsDrawingAndSettlesInSilence)
{
    // Panels over the whole scope: the window never calls its paint, yet each frame is taken.
    juce::Component holder, panel;
    holder.setSize (600, 400);
    panel.setOpaque (true);
    SynthOscScope scope (synth.get());
    holder.addAndMakeVisible (scope);
    holder.addAndMakeVisible (panel);
    scope.setBounds (holder.getLocalBounds());
    panel.setBounds (holder.getLocalBounds());
    MouseDriver window (holder, { 0, 0 }, { 600, 400 });
    runMessageLoopFor (100);
    EXPECT_TRUE (scope.isSettled());

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);

    const auto playing = [&] { for (int i = 0; i < 4; ++i) playBlock(); return true; };
    EXPECT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.getFramesDrawn() >= 5; }, scaledForSanitizers (30000)))
        << "frames drawn under the panels: " << scope.getFramesDrawn();
    EXPECT_FALSE (scope.isSettled());

    // Released: the trail fades out and the scope stops drawing.
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 57), 0);
    playBlock (off);
    // Sixty silent frames at 30 a second once the release has ended: each one a pass of the
    // scope's thread and a take by the display refresh, several times slower in a sanitized build.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.isSettled() && ! scope.hasNewFrame(); },
                                      scaledForSanitizers (60000)));

    const auto frames = scope.getFramesDrawn();
    for (int i = 0; i < 8; ++i)
        playing();

    runMessageLoopFor (300);
    EXPECT_EQ (scope.getFramesDrawn(), frames) << "a silent, faded scope draws nothing";
}

TEST_F (SynthOscScopeTest, AFrameDrawnBetweenATakeAndItsPaintStillReachesTheScreen)
{
    // The display refresh takes a frame (asking for a repaint of the rows it changed) and the
    // window paints a refresh later; the thread, woken by the take, may draw the next frame in
    // between, so the paint is asked for fewer rows than the picture then lacks and keeps the
    // old frame. The next take must ask for all the rows still missing, or no paint ever brings
    // the frames in again while the trace's rows wander.
    SynthOscScope scope (synth.get());
    scope.setSize (600, 400);
    MouseDriver window (scope, { 0, 0 }, { 600, 400 });
    runMessageLoopFor (100);
    auto* peer = scope.getPeer();
    ASSERT_NE (peer, nullptr);

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);

    // Waits on the scope's own thread, without the message loop (whose refresh would take and
    // paint by itself).
    const auto drawsAFrame = [&]
    {
        const auto drawn = scope.getFramesDrawn();
        const auto end = juce::Time::getMillisecondCounter() + 30000;

        while (scope.getFramesDrawn() == drawn && juce::Time::getMillisecondCounter() < end)
        {
            for (int i = 0; i < 2; ++i)
                playBlock();

            (void) scope.hasNewFrame();   // wakes a thread that found too little audio
            std::this_thread::yield();
        }

        return scope.getFramesDrawn() != drawn;
    };

    ASSERT_TRUE (drawsAFrame());
    const auto composed = scope.getFramesComposed();
    constexpr int rounds = 40;

    for (int round = 0; round < rounds; ++round)
    {
        (void) scope.takeChangedArea();
        ASSERT_TRUE (drawsAFrame()) << "round " << round;
        ASSERT_TRUE (paintPendingRepaintsNow (*peer)) << "the window's last picture was never finished";
    }

    EXPECT_GE (scope.getFramesComposed() - composed, rounds / 4)
        << "frames brought to the screen in " << rounds << " refreshes, each with a frame drawn before its paint";
}

TEST_F (SynthOscScopeTest, ASettledScopeSleepsWhileTheDisplayRefreshRunsAndSoundWakesIt)
{
    // A graph beside the scope counts the display refresh's ticks.
    struct RefreshCounter : SyncRepaintComponent
    {
        int ticks = 0;
        bool hasNewFrame() override   { ++ticks; return false; }
    };

    juce::Component holder;
    holder.setSize (600, 400);
    SynthOscScope scope (synth.get());
    RefreshCounter counter;
    holder.addAndMakeVisible (scope);
    holder.addAndMakeVisible (counter);
    scope.setBounds (holder.getLocalBounds());
    counter.setBounds (0, 0, 20, 20);
    MouseDriver window (holder, { 0, 0 }, { 600, 400 });

    // A running device with nothing playing: silent blocks keep arriving.
    const auto playing = [&] { for (int i = 0; i < 4; ++i) playBlock(); return true; };
    ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.isSettled() && ! scope.hasNewFrame(); }, 30000));

    const auto wakes = scope.getThreadWakes();
    const auto ticks = counter.ticks;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() && counter.ticks >= ticks + 60; }, 30000));
    EXPECT_LE (scope.getThreadWakes(), wakes + 2) << "over " << counter.ticks - ticks << " refresh ticks";

    // A note wakes it and it draws.
    const auto frames = scope.getFramesDrawn();
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.getFramesDrawn() >= frames + 5; }, 30000))
        << "frames drawn: " << scope.getFramesDrawn() - frames;
    EXPECT_FALSE (scope.isSettled());
}

TEST_F (SynthOscScopeTest, RepaintsAtMostThirtyTimesASecondWhateverTheDisplayRate)
{
    // The scope itself with a new frame at every refresh tick (a sounding note, a pass drawn
    // whenever the scope's thread has none waiting), fed the time stamps of one second. Not a
    // subclass that always says it has one: the scope's thread runs from its constructor on, and
    // would race the subclass's construction.
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);

    struct Case { double displayHz; int fewest, most; };

    for (const auto& c : { Case { 144.0, 28, 30 }, Case { 74.0, 24, 30 }, Case { 60.0, 20, 30 } })
    {
        SynthOscScope scope (synth.get());
        scope.setSize (300, 200);
        MouseDriver window (scope, { 0, 0 }, { 300, 200 });

        const auto newFrameWaits = [&]
        {
            for (int blocks = 0; blocks < 100 && ! scope.hasNewFrame(); ++blocks)
            {
                playBlock();
                scope.drawPass();
            }

            return scope.hasNewFrame();
        };

        // Well after any refresh the display itself brought while the window opened.
        const auto start = TW_VBlankAttachment::now() + 1000.0;
        auto repaints = 0;

        for (int i = 0; i < (int) c.displayHz; ++i)
        {
            ASSERT_TRUE (newFrameWaits()) << c.displayHz << " Hz, tick " << i;
            repaints += scope.onVBlank (start + (double) i / c.displayHz) ? 1 : 0;
        }

        EXPECT_GE (repaints, c.fewest) << c.displayHz << " Hz";
        EXPECT_LE (repaints, c.most) << c.displayHz << " Hz";
    }
}

TEST_F (SynthOscScopeTest, AnOpaqueControlOverTheScopeIsNotPaintedForItsFrames)
{
    // A translucent panel over the scope holding an opaque control (the keyboard in its panel).
    struct Counting : juce::Component
    {
        Counting()                                   { setOpaque (true); }
        void paint (juce::Graphics& g) override      { ++paints; g.fillAll (juce::Colours::white); }
        int paints = 0;
    };

    juce::Component holder, panel;
    Counting keys;
    holder.setSize (600, 400);
    SynthOscScope scope (synth.get());
    holder.addAndMakeVisible (scope);
    holder.addAndMakeVisible (panel);
    panel.addAndMakeVisible (keys);
    scope.setBounds (holder.getLocalBounds());
    panel.setBounds (0, 300, 600, 100);
    keys.setBounds (20, 10, 560, 80);
    MouseDriver window (holder, { 0, 0 }, { 600, 400 });

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    playBlock (note);

    const auto playing = [&] { for (int i = 0; i < 4; ++i) playBlock(); return true; };
    ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.getFramesDrawn() >= 3; }, 30000));
    runMessageLoopFor (100);

    // The frames that reach the screen from now on repaint around the control, never over it.
    keys.paints = 0;
    const auto composed = scope.getFramesComposed();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.getFramesComposed() >= composed + 10; }, 30000))
        << "the scope's frames reach the screen";
    EXPECT_LE (keys.paints, 1) << "painted again for " << scope.getFramesComposed() - composed << " frames of the scope";

    // Hidden, it hides nothing: the frames reach the whole scope again.
    panel.setVisible (false);
    runMessageLoopFor (100);
    const auto before = scope.getFramesComposed();

    struct Probe : juce::Component
    {
        Probe()                                      { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics& g) override      { area = area.getUnion (g.getClipBounds()); }
        juce::Rectangle<int> area;
    };

    Probe probe;
    holder.addAndMakeVisible (probe);
    probe.setBounds (holder.getLocalBounds());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() && scope.getFramesComposed() >= before + 5
                                                   && probe.area.contains (juce::Rectangle<int> (20, 310, 560, 80)); }, 30000))
        << "repainted " << probe.area.toString() << " once the panel is hidden";
}
