/*
 * Tests a scope that moves queued samples into a ring sized from its width, scales the trace by a
 * peak and stops repainting once silence has settled. Some tests call the sizing, sampling and
 * trace methods directly, while the window test lets the message loop drive painting and counts
 * the calls. Samples are pushed from the same thread that draws.
 */
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/OscScope.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    LockFreeQueue::Ptr makeQueue (int slots = 4096)
    {
        LockFreeQueue::Ptr q (new LockFreeQueue());
        q->setSize (slots);
        return q;
    }

    class CountingScope final : public OscScope
    {
    public:
        using OscScope::OscScope;
        void paint (juce::Graphics& g) override      { ++paints; OscScope::paint (g); }
        int paints = 0;
    };
}

TEST (OscScope, TraceColourFollowsThePeak)
{
    struct Case { float peak, d, brightness, saturation, hue; };

    for (const auto& c : { Case { 0.0f, 0.2f, 0.6f, 0.52f, 0.04f }, Case { 1.0f, 0.5f, 0.75f, 0.7f, 0.1f },
                           Case { 2.0f, 1.0f, 1.0f, 1.0f, 0.2f }, Case { 5.0f, 1.0f, 1.0f, 1.0f, 0.2f } })
    {
        const auto look = OscScope::traceLook (c.peak);
        EXPECT_FLOAT_EQ (look.d, c.d) << c.peak;
        EXPECT_FLOAT_EQ (look.brightness, c.brightness) << c.peak;
        EXPECT_FLOAT_EQ (look.saturation, c.saturation) << c.peak;
        EXPECT_FLOAT_EQ (look.hue, c.hue) << c.peak;
    }
}

TEST (OscScope, TheRingFollowsTheWidthUpTo1024AndKeepsOnlyTheNewest)
{
    auto queue = makeQueue();
    OscScope scope (queue);

    struct Case { int w, h, ring; };

    // The ring is half the width: 3000 gives 1500, cut to 1024. A side of 49 leaves the previous
    // ring of 200 alone, while 50 is still accepted, so the order of the cases matters.
    for (const auto& c : { Case { 3000, 200, 1024 }, Case { 400, 200, 200 }, Case { 49, 200, 200 }, Case { 400, 49, 200 }, Case { 100, 50, 50 } })
    {
        scope.setSize (c.w, c.h);
        EXPECT_EQ (scope.getRingSize(), c.ring) << c.w << " x " << c.h;
    }

    // 130 waiting for a ring of 50: the newest 50 land in order.
    for (int i = 0; i < 130; ++i)
        queue->pushValue ((float) i);

    EXPECT_EQ (scope.takeSamples(), 50);

    // The write position points at the oldest sample, so reading starts there and wraps: 130 - 50
    // = 80 comes first and 129 last.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (scope.getRingValue ((scope.getWritePosition() + i) % 50), (float) (80 + i)) << i;

    // Silence scales as a peak of 0.2: the flat trace sits in the middle of its band.
    OscScope quiet (makeQueue());
    quiet.setSize (200, 100);
    EXPECT_FLOAT_EQ (quiet.getPeak(), 0.2f);
    const auto trace = quiet.buildTrace (200.0f, 100.0f);
    EXPECT_NEAR (trace.getBounds().getCentreY(), 50.0f, 0.01f);
    EXPECT_NEAR (trace.getBounds().getHeight(), 90.0f, 0.01f);
}

TEST (OscScope, InAWindowASilentScopeSettlesAndASignalWakesIt)
{
    ScopedStyleSheet sheet;
    auto queue = makeQueue();
    CountingScope scope (queue);
    scope.setSize (400, 120);
    MouseDriver window (scope, { 0, 0 }, { 400, 120 });

    auto t = 0;
    // t carries on across calls, so batches join into one tone without a jump in phase.
    const auto pushTone = [&] (int count, float amplitude)
    {
        for (int i = 0; i < count; ++i, ++t)
            queue->pushValue (amplitude * std::sin ((float) t * 0.13f));
    };

    // The condition itself pushes 12 samples each time it is polled, which keeps the signal
    // arriving while the message loop paints.
    ASSERT_TRUE (runMessageLoopUntil ([&] { pushTone (12, 0.7f); return scope.paints > 20; }, 10000));
    EXPECT_FALSE (scope.isSteady());

    ASSERT_TRUE (runMessageLoopUntil ([&] { pushTone (12, 0.0f); return scope.isSteady(); }, 15000));
    const auto settled = scope.paints;
    pushTone (12, 0.0f);
    runMessageLoopFor (400);
    EXPECT_EQ (scope.paints, settled);

    pushTone (40, 0.5f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return scope.paints > settled; }, 5000));

    // Hidden: no work at all.
    scope.setVisible (false);
    EXPECT_FALSE (scope.hasNewFrame());
}

TEST (OscScope, LeavesPicturesOfQuietAndLoudSignals)
{
    ScopedStyleSheet sheet;

    for (const auto amplitude : { 0.0f, 0.3f, 1.6f })
    {
        auto queue = makeQueue();
        OscScope scope (queue);
        scope.setSize (480, 140);
        MouseDriver window (scope, { 0, 0 }, { 480, 140 });
        juce::Image screen (juce::Image::ARGB, 480, 140, true);

        for (int paint = 0; paint < 30; ++paint)
        {
            for (int i = 0; i < 12; ++i)
            {
                // Numbers the samples across paints: paint 0 covers 0 to 11 and paint 29 ends at
                // 359, more than the 240 the ring holds at this width.
                const auto t = (float) (paint * 12 + i);
                queue->pushValue (amplitude * (0.7f * std::sin (t * 0.11f) + 0.3f * std::sin (t * 0.53f)));
            }

            juce::Graphics g (screen);
            scope.paint (g);
        }

        // Amplitudes 0, 0.3 and 1.6 become the name suffixes 0, 3 and 16.
        const auto name = "OscScope" + juce::String (juce::roundToInt (amplitude * 10.0f));
        EXPECT_TRUE (saveComponentSnapshot (scope, getSnapshotFolder().getChildFile (name + ".png"), 1.0f));
        EXPECT_TRUE (saveComponentSnapshot (scope, getSnapshotFolder().getChildFile (name + "@2x.png"), 2.0f));
    }
}
