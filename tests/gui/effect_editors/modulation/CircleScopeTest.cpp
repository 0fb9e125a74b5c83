/*
 * Tests the circle scope by pushing samples into its queue, painting it, and reading back its
 * motion, trace length and picture. A paint takes what waits in the queue, moves the pivot and, if
 * the motion gate is open, lets the colours and motion drift too. Most tests therefore paint by
 * hand through paintOnce, one step at a time, without waiting for a window. The random source and
 * the gate are passed in as functions, so a seed makes a run repeatable and a constant forces the
 * extremes. The CountingScope test instead leaves the painting to a real window, to see when the
 * scope rests and wakes.
 */
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/modulation/CircleScope.h"
#include "support/MessageLoop.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    LockFreeQueue::Ptr makeQueue (int slots = 2048)
    {
        LockFreeQueue::Ptr q (new LockFreeQueue());
        // The default of 2048 slots leaves room for the largest batch pushed here between two
        // paints, 900 values.
        q->setSize (slots);
        return q;
    }

    // The second factor moves between 0 and 1, so no value exceeds the amplitude. Passing the
    // number of values already pushed as offset carries the same wave on across calls.
    void pushSine (LockFreeQueue& q, int count, float amplitude, int offset = 0)
    {
        for (int i = 0; i < count; ++i)
            q.pushValue (amplitude * std::sin ((float) (i + offset) * 0.05f) * (0.5f + 0.5f * std::sin ((float) (i + offset) * 0.003f)));
    }

    CircleScope::RandomSource seeded (juce::int64 seed)
    {
        // The generator is shared, not copied, so it lives as long as the returned function and
        // every copy of that function draws from one sequence.
        auto random = std::make_shared<juce::Random> (seed);
        return [random] { return random->nextFloat(); };
    }

    /** Paints a scope into an image as its window would. */
    void paintOnce (CircleScope& scope)
    {
        // This image is thrown away; the tests look at the picture the scope keeps for itself,
        // through getPicture().
        juce::Image screen (juce::Image::ARGB, scope.getWidth(), scope.getHeight(), true);
        juce::Graphics g (screen);
        scope.paint (g);
    }

    // Returns 0 for a picture that is fully transparent, which the tests read as nothing drawn.
    int highestAlpha (const juce::Image& image)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int highest = 0;

        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                highest = juce::jmax (highest, (int) data.getPixelColour (x, y).getAlpha());

        return highest;
    }

    // Counts paints, so that a test can tell a scope at rest from one that keeps repainting.
    class CountingScope final : public CircleScope
    {
    public:
        using CircleScope::CircleScope;
        void paint (juce::Graphics& g) override      { ++paints; CircleScope::paint (g); }
        int paints = 0;
    };
}

TEST (CircleScope, SeededDriftStaysInsideItsLimitsAndThePivotWandersBothWays)
{
    ScopedStyleSheet sheet;
    auto queue = makeQueue();
    CircleScope scope (queue, seeded (1234), [] { return true; });
    scope.setSize (48, 24);

    // Each starts beyond the far end of the pivot's range, so the first paint replaces both.
    auto lowPivot = 1.0f, highPivot = 0.0f;

    for (int paint = 0; paint < 10000; ++paint)
    {
        // Only every seventh paint finds new samples; the others run on an empty queue, so the
        // limits are checked in both situations.
        if (paint % 7 == 0)
            pushSine (*queue, 8, 0.9f, paint);

        paintOnce (scope);
        const auto& m = scope.getMotion();

        ASSERT_TRUE (m.fade >= 0.6f && m.fade <= 0.9f) << paint;
        ASSERT_TRUE (m.hueDrift >= -0.025f && m.hueDrift <= 0.025f) << paint;
        ASSERT_TRUE (m.saturation >= 0.0f && m.saturation <= 1.0f) << paint;
        ASSERT_TRUE (m.zoom >= -0.02f && m.zoom <= 0.1f) << paint;
        ASSERT_TRUE (m.rotation >= -0.04f && m.rotation <= 0.04f) << paint;
        ASSERT_TRUE (std::abs (m.speed) <= 0.05f) << paint;
        ASSERT_TRUE (m.pivotX >= 0.45f && m.pivotX <= 0.55f && m.pivotY >= 0.45f && m.pivotY <= 0.55f) << paint;

        lowPivot = juce::jmin (lowPivot, m.pivotX);
        highPivot = juce::jmax (highPivot, m.pivotX);
    }

    // The pivot wanders on both sides of the centre instead of sticking to a limit.
    EXPECT_LT (lowPivot, 0.48f);
    EXPECT_GT (highPivot, 0.52f);
}

TEST (CircleScope, ExtremeRandomValuesHoldTheLimits)
{
    // With r at 0 the motion values climb to their upper limits while the pivot falls to its lower
    // one; r at 1 does the reverse. juce::Random::nextFloat stays below 1, so the second case goes
    // just past what a seeded run can reach.
    struct Case { float r; float fade, hue, saturation, zoom, rotation, speed, pivot; };

    for (const auto& c : { Case { 0.0f, 0.9f, 0.025f, 1.0f, 0.1f, 0.04f, 0.05f, 0.45f },
                           Case { 1.0f, 0.6f, -0.025f, 0.0f, -0.02f, -0.04f, -0.05f, 0.55f } })
    {
        CircleScope::Motion m;
        const CircleScope::RandomSource r = [v = c.r] { return v; };

        // 500 steps in one direction are enough to reach the limits from the default Motion. The
        // comparisons after the loop show that the values rest on the limit and do not pass it or
        // bounce back.
        for (int i = 0; i < 500; ++i)
        {
            CircleScope::driftPivot (m, r);
            CircleScope::driftMotion (m, r);
        }

        EXPECT_FLOAT_EQ (m.fade, c.fade) << c.r;
        EXPECT_FLOAT_EQ (m.hueDrift, c.hue) << c.r;
        EXPECT_FLOAT_EQ (m.saturation, c.saturation) << c.r;
        EXPECT_FLOAT_EQ (m.zoom, c.zoom) << c.r;
        EXPECT_FLOAT_EQ (m.rotation, c.rotation) << c.r;
        EXPECT_FLOAT_EQ (m.speed, c.speed) << c.r;
        EXPECT_FLOAT_EQ (m.pivotX, c.pivot) << c.r;
    }
}

TEST (CircleScope, AStalledSpeedIsPushedAwayTheOtherWay)
{
    struct Case { float speed, expected; };

    // A speed close to zero is multiplied by -10: 1.0e-4 becomes -1.0e-3. The cut-off lies between
    // 1.0e-4 and 2.0e-4, since the latter comes back unchanged, and an exact 0 stays 0.
    for (const auto& c : { Case { 1.0e-4f, -1.0e-3f }, Case { -5.0e-5f, 5.0e-4f }, Case { 0.0f, 0.0f },
                           Case { 2.0e-4f, 2.0e-4f }, Case { -0.03f, -0.03f } })
        EXPECT_FLOAT_EQ (CircleScope::unstallSpeed (c.speed), c.expected) << c.speed;
}

TEST (CircleScope, OnlyTheMotionGateLetsTheColoursAndMotionWander)
{
    ScopedStyleSheet sheet;
    auto queue = makeQueue();
    auto open = false;
    // The gate captures the flag by reference, so setting it later takes effect at the next paint.
    CircleScope scope (queue, seeded (7), [&open] { return open; });
    scope.setSize (100, 60);

    // Held by value, so the paints that follow cannot change the starting point of the
    // comparisons.
    const auto before = scope.getMotion();

    for (int i = 0; i < 20; ++i)
        paintOnce (scope);

    // Exact equality is meant: with the gate closed these values are not touched, not merely moved
    // a little.
    EXPECT_EQ (scope.getMotion().fade, before.fade);
    EXPECT_EQ (scope.getMotion().zoom, before.zoom);
    EXPECT_EQ (scope.getMotion().speed, before.speed);
    EXPECT_NE (scope.getMotion().pivotX, before.pivotX);   // the pivot wanders every paint

    open = true;
    paintOnce (scope);
    EXPECT_NE (scope.getMotion().fade, before.fade);
    EXPECT_NE (scope.getMotion().zoom, before.zoom);
}

TEST (CircleScope, ThreeSamplesOrFewerDrawNoStrokeAndOnlyTheNewest512AreDrawn)
{
    ScopedStyleSheet sheet;
    auto queue = makeQueue();
    CircleScope scope (queue, seeded (3), [] { return false; });
    scope.setSize (200, 200);

    pushSine (*queue, 3, 1.0f);
    paintOnce (scope);
    EXPECT_EQ (scope.getLastTraceLength(), 0);
    EXPECT_EQ (highestAlpha (scope.getPicture()), 0);

    pushSine (*queue, 4, 1.0f, 10);
    paintOnce (scope);
    // Four, not seven: the first paint used up the three earlier samples even though it drew no
    // stroke.
    EXPECT_EQ (scope.getLastTraceLength(), 4);
    EXPECT_GT (highestAlpha (scope.getPicture()), 0);

    // 900 waiting: the oldest 388 are loud, the newest 512 quiet; only the quiet ones are drawn.
    for (int i = 0; i < 900; ++i)
        queue->pushValue (i < 388 ? 4.0f : 0.25f * std::sin ((float) i));

    // A null pointer with a count of 0 gives an empty path. The call leaves the queue alone, so
    // the next paint still finds its samples.
    const auto trace = scope.buildTrace (nullptr, 0, 200.0f, 200.0f);
    EXPECT_TRUE (trace.isEmpty());
    paintOnce (scope);
    EXPECT_EQ (scope.getLastTraceLength(), CircleScope::maxSamples);
    // The limit is 0.3 * 200 / 5 = 12 pixels from the middle of the view, with 0.3 just above the
    // quiet part's peak of 0.25.
    EXPECT_LT (scope.getLastPoint().getDistanceFrom ({ 100.0f, 100.0f }), 0.3f * 200.0f / 5.0f);
}

TEST (CircleScope, PicturesAreCappedAndLargeOnesRenderAtHalfSize)
{
    ScopedStyleSheet sheet;
    CircleScope scope (makeQueue());

    // Capped at 1280 x 720, and rendered at half size above 640 x 480.
    scope.setSize (3000, 1000);
    // Each side is capped on its own, so the 3:1 shape is not kept: 3000 becomes 1280 and 1000
    // becomes 720, then both are halved.
    EXPECT_EQ (scope.getPicture().getBounds(), juce::Rectangle<int> (0, 0, 640, 360));

    scope.setSize (640, 480);
    // Exactly 640 x 480 is not above the limit, so it still renders at full size.
    EXPECT_EQ (scope.getPicture().getBounds(), juce::Rectangle<int> (0, 0, 640, 480));

    scope.setSize (40, 300);
    // A width of 40 is too small to be taken up, so the picture keeps its earlier size until a
    // usable one arrives.
    EXPECT_EQ (scope.getPicture().getWidth(), 640);

    scope.setSize (300, 200);
    EXPECT_EQ (scope.getPicture().getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
}

TEST (CircleScope, InAWindowItDrawsTheSignalThenStopsOnceSilenceHasFadedAndWakesForSound)
{
    ScopedStyleSheet sheet;
    auto queue = makeQueue();
    CountingScope scope (queue, seeded (11), [] { return true; });
    scope.setSize (400, 300);
    MouseDriver window (scope, { 0, 0 }, { 400, 300 });

    auto offset = 0;
    // Samples are pushed on each poll, with the offset carrying the wave on, so that the scope has
    // something to draw whenever it paints. Both conditions are needed: a count of paints alone
    // could be reached without a stroke.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        pushSine (*queue, 12, 0.9f, offset);
        offset += 12;
        return scope.paints > 10 && scope.getLastTraceLength() > 3;
    }, scaledForSanitizers (10000)));
    EXPECT_GT (highestAlpha (scope.getPicture()), 100);

    // Silence (zeros, as a quiet output strip sends) until the picture has faded out.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        for (int i = 0; i < 12; ++i)
            queue->pushValue (0.0f);

        return scope.isSteady();
    }, scaledForSanitizers (10000)));
    // An alpha of up to 2 out of 255 counts as faded out.
    EXPECT_LE (highestAlpha (scope.getPicture()), 2);

    const auto settled = scope.paints;
    for (int i = 0; i < 12; ++i)
        queue->pushValue (0.0f);

    // More zeros must not wake the scope: after 400 ms the count has to be exactly where it
    // settled.
    runMessageLoopFor (400);
    EXPECT_EQ (scope.paints, settled);

    pushSine (*queue, 200, 0.8f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return scope.paints > settled; }, scaledForSanitizers (5000)));
}

TEST (CircleScope, LeavesPicturesOfASignal)
{
    ScopedStyleSheet sheet;
    auto queue = makeQueue();
    CircleScope scope (queue, seeded (5), [] { return true; });
    scope.setSize (480, 320);
    MouseDriver window (scope, { 0, 0 }, { 480, 320 });

    // A 440 Hz tone with a slower one under it, as the output strip's queue samples it (every 2 ms).
    const auto pushTone = [&queue] (int start)
    {
        // At one value every 2 ms, 440 Hz advances 0.88 of a turn per value. The samples therefore
        // trace a wave of 0.12 turns per value, as a 60 Hz tone would.
        for (int i = start; i < start + 12; ++i)
            queue->pushValue (0.8f * std::sin ((float) i * 0.002f * 440.0f * juce::MathConstants<float>::twoPi)
                              + 0.4f * std::sin ((float) i * 0.002f * 3.0f * juce::MathConstants<float>::twoPi));
    };

    for (int paint = 0; paint < 60; ++paint)
    {
        pushTone (paint * 12);
        paintOnce (scope);
    }

    const auto folder = getSnapshotFolder();
    EXPECT_TRUE (saveComponentSnapshot (scope, folder.getChildFile ("CircleScope.png"), 1.0f));
    // The 60 paints used values 0 to 719, so the tone continues at 720. Without new samples the
    // second snapshot would find a queue already emptied by the first.
    pushTone (720);
    EXPECT_TRUE (saveComponentSnapshot (scope, folder.getChildFile ("CircleScope@2x.png"), 2.0f));
}
