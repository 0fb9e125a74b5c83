/*
 * Checks a curve made of points: how it is evaluated within its segments and beyond its ends, and
 * how it is sorted, saved and loaded. A point carries the bend and type that shape the segment
 * starting at it, and evaluation expects its points in order, which setPoints and the path update
 * see to. The flag passed to evaluate decides whether the position is remembered as the last one.
 * The final case evaluates on one thread while another keeps replacing the points.
 */
#include <gtest/gtest.h>

#include "framework/modulation/Curve.h"

#include <atomic>
#include <thread>

namespace
{
    CurvePoint point (float x, float y, float bend = 0.5f, int type = 1)
    {
        CurvePoint p;
        p.x = x;
        p.y = y;
        p.bend = bend;
        p.curveType = type;
        return p;
    }

    // Serialises the whole tree, so two results are equal when names, values and their order all
    // agree.
    juce::MemoryBlock toBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }
}

TEST (Curve, NewCurveIsTheIdentityAndClampsBeyondItsEnds)
{
    Curve curve;

    // The last two inputs lie outside 0 to 1 and take the value of the nearest end.
    const struct { float x, y; } cases[] = { { 0.25f, 0.25f }, { 0.5f, 0.5f }, { 0.9f, 0.9f }, { -3.0f, 0.0f }, { 7.0f, 1.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (curve.evaluate (c.x, false), c.y, 1.0e-6f) << c.x;

    EXPECT_EQ (curve.getNumPoints(), 2);
    EXPECT_FALSE (curve.getPath().isEmpty());
}

TEST (Curve, BendShapesTheSegmentAsAQuadratic)
{
    // h = 0.5 on a 0-to-1 segment: bend 1 gives 2h - h² = 0.75, bend 0 gives h² = 0.25.
    const struct { float bend; int type; float expected; } cases[] = {
        { 1.0f, 1, 0.75f }, { 0.0f, 1, 0.25f }, { 0.5f, 1, 0.5f }, { 0.0f, 0, 0.5f }, { 0.3f, 2, 1.0f },
    };

    for (const auto& c : cases)
    {
        Curve curve;
        // The first point's bend and type shape the segment. Type 0 stays straight even at bend 0,
        // giving 0.5, while type 2 has already reached the end point's value of 1 halfway through.
        curve.setPoints ({ point (0.0f, 0.0f, c.bend, c.type), point (1.0f, 1.0f) });
        EXPECT_NEAR (curve.evaluate (0.5f, false), c.expected, 1.0e-6f) << "bend " << c.bend << " type " << c.type;
    }
}

TEST (Curve, PointsLeftUnsortedByTheEditorAreEvaluatedInOrder)
{
    Curve curve;
    curve.setPoints ({ point (1.0f, 1.0f, 0.5f, 0), point (0.0f, 0.0f, 0.5f, 0), point (0.5f, 0.2f, 0.5f, 0) });

    // In sorted order, 0.25 lies halfway between (0, 0) and (0.5, 0.2), giving 0.1, and 0.75
    // halfway between (0.5, 0.2) and (1, 1), giving 0.6.
    EXPECT_NEAR (curve.evaluate (0.25f, true), 0.1f, 1.0e-6f);
    EXPECT_NEAR (curve.evaluate (0.75f, false), 0.6f, 1.0e-6f);
    // The later evaluation at 0.75 passed false, so it did not move the remembered position.
    EXPECT_EQ (curve.getLastPosition(), 0.25f);
}

TEST (Curve, LoadingMorePointsAppendsDefaultPointsBeforeReadingThem)
{
    Curve curve;
    juce::ValueTree state ("curve");
    // Only the count is stored. The curve's own two points keep their values, and a third is added
    // to make up the number.
    state.setProperty ("numPts", 3, nullptr);

    curve.loadState (state);

    const auto points = curve.getPoints();
    ASSERT_EQ (points.size(), 3u);
    EXPECT_EQ (points[2].x, 1.0f);      // sorted by the path update: (0,0), (0.5,0.5), (1,1)
    EXPECT_EQ (points[1], CurvePoint {});
    EXPECT_NEAR (curve.evaluate (0.25f, false), 0.25f, 1.0e-6f);
}

TEST (Curve, StateRoundTripKeepsEveryField)
{
    Curve a;
    // Its fields are set to unusual values so that one lost on the way through the saved tree
    // shows up in the comparison.
    CurvePoint odd;
    odd.active = true;
    odd.x = 0.3f;
    odd.y = 0.8f;
    odd.curveX = 0.12f;
    odd.bend = 0.9f;
    odd.curveType = 0;
    a.setPoints ({ point (0.0f, 0.1f), odd, point (1.0f, 0.7f, 0.2f) });
    a.setWindowLength (3.5f);
    a.updatePath (0.0f, 1.0f);

    juce::ValueTree saved ("curve");
    a.saveState (saved);

    Curve b;
    b.loadState (saved);
    juce::ValueTree again ("curve");
    b.saveState (again);

    EXPECT_EQ (b.getPoints(), a.getPoints());
    EXPECT_EQ (b.getWindowLength(), 3.5f);
    EXPECT_EQ (toBytes (saved), toBytes (again));
}

TEST (Curve, BadPointCountsAreClampedAndAnEmptyCurveEvaluatesToZero)
{
    // The point kept first is (0, 0); a long curve gets default points at (0.5, 0.5).
    const struct { int numPts; int kept; float atHalf; } cases[] = { { 0, 1, 0.0f }, { -5, 1, 0.0f }, { 100000, Curve::maxPoints, 0.5f } };

    for (const auto& c : cases)
    {
        Curve curve;
        juce::ValueTree state ("curve");
        state.setProperty ("numPts", c.numPts, nullptr);
        curve.loadState (state);

        EXPECT_EQ (curve.getNumPoints(), c.kept) << c.numPts;
        EXPECT_EQ (curve.evaluate (0.5f, false), c.atHalf) << c.numPts;
    }

    // setPoints accepts an empty list, whereas loading keeps at least one point, so evaluation has
    // to cope with no points at all.
    Curve emptied;
    emptied.setPoints ({});
    emptied.updatePath (0.0f, 1.0f);
    EXPECT_EQ (emptied.evaluate (0.5f, true), 0.0f);
    EXPECT_TRUE (emptied.getPath().isEmpty());
}

TEST (Curve, EvaluationNeverWaitsWhileTheEditorMovesPoints)
{
    Curve curve;
    std::atomic<bool> stop { false };
    std::atomic<int> outOfRange { 0 };
    std::atomic<int> evaluations { 0 };

    std::thread audio ([&]
    {
        while (! stop)
        {
            // One reader serves all 65 positions of a pass, while the main thread goes on
            // replacing the points.
            const auto reader = curve.read();

            for (int i = 0; i <= 64; ++i)
            {
                const auto y = reader.evaluate ((float) i / 64.0f);

                // Written as a negated range test so that NaN counts as out of range too:
                // comparisons with NaN are false, and y < 0 || y > 1 would let it pass.
                if (! (y >= 0.0f && y <= 1.0f))
                    ++outOfRange;
            }

            ++evaluations;
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        // The middle point travels from x = 0 to 0.99. At t = 0 it shares its x with the first
        // point, which makes a segment of no width. Heights and bends stay within 0 to 1, so the
        // curve should as well.
        const auto t = (float) (i % 100) / 100.0f;
        curve.setPoints ({ point (0.0f, 0.0f), point (t, 1.0f - t, t), point (1.0f, 1.0f) });
    }

    // The edits may be over before the audio thread has done much, so the test waits for ten full
    // passes. Otherwise a count of zero could mean that nothing was evaluated.
    while (evaluations.load() < 10)
        std::this_thread::yield();

    stop = true;
    audio.join();

    EXPECT_EQ (outOfRange.load(), 0);
}
