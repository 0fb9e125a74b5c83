/*
 * Tests a curve editor through mouse and key input: selecting, dragging, bending, adding, removing
 * and pasting points, then painting while the curve is locked and repainting only in part. The
 * editor works on a Curve owned by the test, so the editing tests act through the window or
 * keyPressed() and then read the points back from the curve. Curve positions run from 0 to 1 with
 * y upward, and pixel() turns them into a 200 x 100 area with y downward. A curve set up by hand
 * needs setPoints() followed by updatePath().
 */
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/CurveEditor.h"
#include "support/ComponentSnapshot.h"
#include "support/PictureDifference.h"
#include "support/WindowPictures.h"
#include "support/X11Screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    constexpr int width = 200, height = 100;
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

    CurvePoint point (float x, float y)
    {
        CurvePoint p;
        p.x = x;
        p.y = y;
        return p;
    }

    /** Where a curve position is on screen (the edges' points are hit one pixel inside). */
    juce::Point<float> pixel (float x, float y)
    {
        // One unit is 200 pixels across and 100 down, so (0.5, 0.5) is (100, 50). The right and
        // bottom edges lie one past the last pixel: x = 1 would be 200, outside the editor, and is
        // pressed at 199.
        return { juce::jmin (x * (float) width, (float) width - 1.0f), juce::jmin ((1.0f - y) * (float) height, (float) height - 1.0f) };
    }

    /** A curve of three points in a 200 x 100 editor in a real window. */
    struct CurveEditorFixture : ::testing::Test
    {
        CurveEditorFixture()
        {
            curve.setPoints ({ point (0.0f, 0.0f), point (0.5f, 0.5f), point (1.0f, 1.0f) });
            curve.updatePath (0.0f, 1.0f);
            editor.setSize (width, height);
        }

        std::vector<CurvePoint> points() const     { return curve.getPoints(); }

        bool press (juce::KeyPress key)            { return editor.keyPressed (key, &editor); }

        ScopedStyleSheet sheet;
        Curve curve;
        // The editor is given a pointer to the curve and the driver is built on the editor, so the
        // order of these members matters: each is constructed after, and destroyed before, what it
        // uses.
        CurveEditor editor { &curve };
        MouseDriver mouse { editor, { 10, 10 }, { 260, 160 } };
    };

    const juce::KeyPress copyKey ('c', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress pasteKey ('v', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress deleteKey (juce::KeyPress::deleteKey);
}

TEST_F (CurveEditorFixture, PressesChooseTheSelection)
{
    struct Case { const char* name; std::vector<juce::Point<float>> shiftClicks; juce::Point<float> press; int selectedAfter; };
    const Case cases[] = {
        { "empty space with one selected", { pixel (0.5f, 0.5f) }, { 100.0f, 10.0f }, 0 },
        { "empty space off the curve with two", { pixel (0.5f, 0.5f), pixel (1.0f, 1.0f) }, { 20.0f, 10.0f }, 0 },
        { "a segment with two selected", { pixel (0.5f, 0.5f), pixel (1.0f, 1.0f) }, pixel (0.75f, 0.75f), 2 },
        { "a selected point of a group", { pixel (0.5f, 0.5f), pixel (1.0f, 1.0f) }, pixel (0.5f, 0.5f), 2 },
        { "an unselected point", { pixel (0.5f, 0.5f), pixel (1.0f, 1.0f) }, pixel (0.0f, 0.0f), 1 },
    };

    for (const auto& c : cases)
    {
        // The cases share one editor, so the selection left by the last one is cleared first;
        // (100, 10) is 40 pixels above the middle point.
        mouse.click ({ 100.0f, 10.0f });   // clear
        for (auto p : c.shiftClicks)
            mouse.click (p, shift);

        mouse.press (c.press);
        EXPECT_EQ (editor.getNumSelected(), c.selectedAfter) << c.name;
        mouse.release (c.press);
    }
}

TEST_F (CurveEditorFixture, DraggingOnASegmentMovesTheWholeGroup)
{
    mouse.click (pixel (0.5f, 0.5f), shift);
    mouse.click (pixel (1.0f, 1.0f), shift);

    mouse.press (pixel (0.75f, 0.75f));
    // 20 pixels left and 10 down are -0.1 on both axes, and both selected points move by that
    // although neither was grabbed.
    mouse.drag (pixel (0.75f, 0.75f) + juce::Point<float> (-20.0f, 10.0f));
    mouse.release (pixel (0.75f, 0.75f) + juce::Point<float> (-20.0f, 10.0f));

    const auto p = points();
    EXPECT_NEAR (p[1].x, 0.4f, 1.0e-4f);
    EXPECT_NEAR (p[1].y, 0.4f, 1.0e-4f);
    EXPECT_NEAR (p[2].x, 0.9f, 1.0e-4f);
    EXPECT_NEAR (p[2].y, 0.9f, 1.0e-4f);
    EXPECT_EQ (p[0], point (0.0f, 0.0f));
}

TEST_F (CurveEditorFixture, ShiftDeselectThenDragBendsTheSegment)
{
    mouse.click (pixel (0.5f, 0.5f));
    // Shift removes the point from the selection already at the press. With nothing selected, the
    // next drag on the segment bends it instead of moving a group, and the bend is stored in the
    // point at its left end.
    mouse.press (pixel (0.5f, 0.5f), shift);
    EXPECT_EQ (editor.getNumSelected(), 0);
    mouse.release (pixel (0.5f, 0.5f), shift);

    mouse.press (pixel (0.25f, 0.25f));
    mouse.drag ({ 25.0f, 80.0f });
    mouse.release ({ 25.0f, 80.0f });

    const auto p = points();
    EXPECT_NEAR (p[0].curveX, 0.25f, 1.0e-4f);           // (25 - 0) / (100 - 0)
    EXPECT_NEAR (p[0].bend, 0.4f, 1.0e-4f);              // (80 - 100) / (50 - 100)
    EXPECT_FLOAT_EQ (p[1].x, 0.5f);                      // nothing moved
}

TEST_F (CurveEditorFixture, DraggingPastANeighbourReordersThePoints)
{
    curve.setPoints ({ point (0.0f, 0.0f), point (0.3f, 0.2f), point (0.5f, 0.5f), point (1.0f, 1.0f) });
    curve.updatePath (0.0f, 1.0f);

    mouse.press (pixel (0.5f, 0.5f));
    // The dragged point goes from x 100 to 40, past the neighbour at 60, so the order changes in
    // the middle of the gesture. The second drag must go on with the same point, now at another
    // index, and its offset counts from the press: 100 - 80 = 20, which is 0.1.
    mouse.drag (pixel (0.5f, 0.5f) + juce::Point<float> (-60.0f, 0.0f));
    mouse.drag (pixel (0.5f, 0.5f) + juce::Point<float> (-80.0f, 0.0f));
    mouse.release (pixel (0.5f, 0.5f) + juce::Point<float> (-80.0f, 0.0f));

    const auto p = points();
    EXPECT_NEAR (p[1].x, 0.1f, 1.0e-4f);                 // the dragged point, now second
    EXPECT_FLOAT_EQ (p[1].y, 0.5f);
    EXPECT_FLOAT_EQ (p[2].x, 0.3f);
    ASSERT_EQ (editor.getSelectedPoints().size(), 1u);
    EXPECT_FLOAT_EQ (editor.getSelectedPoints()[0].y, 0.5f);
}

TEST_F (CurveEditorFixture, DraggedPointsStopAtTheFourEdges)
{
    struct Case { juce::Point<float> by; float x, y; };
    const Case cases[] = { { { -300.0f, 0.0f }, 0.0f, 0.5f }, { { 300.0f, 0.0f }, 1.0f, 0.5f },
                           { { 0.0f, -300.0f }, 0.5f, 1.0f }, { { 0.0f, 300.0f }, 0.5f, 0.0f } };

    for (const auto& c : cases)
    {
        // Each case needs its own start, since the drag before has moved the middle point. 300
        // pixels are 1.5 units across or 3 units down, far past the 0..1 range.
        curve.setPoints ({ point (0.0f, 0.0f), point (0.5f, 0.5f), point (1.0f, 1.0f) });
        curve.updatePath (0.0f, 1.0f);
        mouse.press (pixel (0.5f, 0.5f));
        mouse.drag (pixel (0.5f, 0.5f) + c.by);
        mouse.release (pixel (0.5f, 0.5f) + c.by);

        const auto selected = editor.getSelectedPoints();
        ASSERT_EQ (selected.size(), 1u);
        EXPECT_FLOAT_EQ (selected[0].x, c.x);
        EXPECT_FLOAT_EQ (selected[0].y, c.y);
    }
}

TEST_F (CurveEditorFixture, DoubleClicksRemoveTheEndPointsAndLeaveNothingBehind)
{
    mouse.doubleClick (pixel (0.0f, 0.0f));
    mouse.doubleClick (pixel (1.0f, 1.0f));
    ASSERT_EQ (points().size(), 1u);
    EXPECT_FLOAT_EQ (points()[0].x, 0.5f);
    EXPECT_EQ (editor.getNumSelected(), 0);

    // The next drag where the removed point was must not touch anything.
    mouse.press (pixel (1.0f, 1.0f));
    mouse.drag ({ 150.0f, 50.0f });
    mouse.release ({ 150.0f, 50.0f });
    EXPECT_FLOAT_EQ (points()[0].x, 0.5f);

    // The last point stays.
    mouse.doubleClick (pixel (0.5f, 0.5f));
    EXPECT_EQ (points().size(), 1u);
}

TEST_F (CurveEditorFixture, DoubleClickOnEmptySpaceAddsAStraightPoint)
{
    mouse.doubleClick ({ 50.0f, 20.0f });
    const auto p = points();
    // (50, 20) is x = 50 / 200 and y = 1 - 20 / 100. The new point goes in by its x, so it is
    // second, and it becomes the selection.
    ASSERT_EQ (p.size(), 4u);
    EXPECT_FLOAT_EQ (p[1].x, 0.25f);
    EXPECT_FLOAT_EQ (p[1].y, 0.8f);
    EXPECT_EQ (p[1].curveType, 1);
    EXPECT_EQ (editor.getNumSelected(), 1);
}

TEST_F (CurveEditorFixture, PasteAfterADragLandsInsideTheRange)
{
    mouse.press (pixel (0.5f, 0.5f));
    mouse.drag (pixel (0.5f, 0.5f) + juce::Point<float> (0.0f, -10.0f));
    mouse.release (pixel (0.5f, 0.5f) + juce::Point<float> (0.0f, -10.0f));
    // After a release the press position is back at (-1, -1). Taken literally as the place to
    // paste, it would be x = -0.005, so the paste has to land at 0, where it replaces the first
    // point instead of adding a fourth.
    EXPECT_EQ (editor.getPressPosition(), juce::Point<float> (-1.0f, -1.0f));

    EXPECT_TRUE (press (copyKey));
    EXPECT_TRUE (press (pasteKey));

    const auto p = points();
    ASSERT_EQ (p.size(), 3u);                             // the point at x 0 was replaced
    EXPECT_FLOAT_EQ (p[0].x, 0.0f);
    EXPECT_NEAR (p[0].y, 0.6f, 1.0e-4f);
    for (const auto& q : p)
        EXPECT_GE (q.x, 0.0f);
}

TEST_F (CurveEditorFixture, DeleteIsUsedEvenWithNothingSelectedAndOtherKeysPassOn)
{
    // JUCE passes a key on when keyPressed() returns false, so Delete is claimed here even though
    // it removes nothing.
    EXPECT_TRUE (press (deleteKey));
    EXPECT_EQ (points().size(), 3u);
    EXPECT_FALSE (press (juce::KeyPress ('x')));
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::spaceKey)));

    mouse.press ({ 0.0f, 0.0f });
    mouse.drag ({ 250.0f, 150.0f });
    mouse.release ({ 250.0f, 150.0f });   // a rubber band over everything
    EXPECT_EQ (editor.getNumSelected(), 3);
    EXPECT_TRUE (press (deleteKey));
    EXPECT_EQ (points().size(), 1u);     // never empty
}

TEST_F (CurveEditorFixture, ALoadedCurveDropsTheSelection)
{
    mouse.click (pixel (0.5f, 0.5f));
    ASSERT_EQ (editor.getNumSelected(), 1);

    juce::ValueTree saved ("curve");
    Curve other;
    other.setPoints ({ point (0.0f, 1.0f), point (1.0f, 0.0f) });
    other.saveState (saved);
    curve.loadState (saved);
    runMessageLoopFor (30);

    EXPECT_EQ (editor.getNumSelected(), 0);
    mouse.press (pixel (0.9f, 0.9f));
    mouse.drag (pixel (0.3f, 0.3f));
    mouse.release (pixel (0.3f, 0.3f));
    EXPECT_EQ (points().size(), 2u);
}

TEST_F (CurveEditorFixture, DrawingABusyCurveDoesNotWait)
{
    std::atomic<bool> locked { false }, drawn { false }, gaveUp { false };
    std::thread loader ([&]
    {
        // A juce::CriticalSection can be locked again by the thread that owns it, so another
        // thread has to hold it for the paint to meet a busy lock.
        const juce::ScopedLock sl (curve.getLock());
        locked = true;

        // The holder waits at most 500 * 10 ms, 5 seconds. If the paint waits for the lock, it
        // gets it after that and gaveUp is true, so the test fails instead of hanging.
        for (int i = 0; i < 500 && ! drawn; ++i)
            juce::Thread::sleep (10);

        gaveUp = ! drawn;
    });

    // Paint only once the lock is surely taken; otherwise the test could pass without meeting it.
    while (! locked)
        juce::Thread::sleep (1);

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
    drawn = true;
    loader.join();
    EXPECT_FALSE (gaveUp);    // the frame was drawn while the lock was still held elsewhere
}

// A moving play line repaints its old and new columns only, and the editor paints and fades
// only those (the edge fade installed as a component effect painted the whole editor into a new
// picture for every paint); the screen shows what a whole repaint shows.
TEST (CurveEditorPlayLine, AMovingLinePaintsAndFadesOnlyTheColumnsItCrosses)
{
    /** Notes the area of the editor each paint draws into. */
    struct NotingEditor : CurveEditor
    {
        using CurveEditor::CurveEditor;
        // JUCE clips a paint to the area being repainted, so the clip bounds show how wide each
        // frame was.
        void drawOverlay (juce::Graphics& g) override   { painted.push_back (g.getClipBounds()); }
        std::vector<juce::Rectangle<int>> painted;
    };

    ScopedStyleSheet sheet;
    Curve curve;
    curve.setPoints ({ point (0.0f, 0.2f), point (0.5f, 0.7f), point (1.0f, 0.4f) });
    curve.updatePath (0.0f, 1.0f);
    NotingEditor editor (&curve);
    editor.setSize (width, height);
    MouseDriver mouse (editor, { 10, 10 }, { 260, 160 });
    auto& window = *editor.getParentComponent();
    window.setName ("Curve play line");

    editor.showPlayPosition (0.3f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! editor.painted.empty(); }, 10000));
    runMessageLoopFor (100);

    for (const auto position : { 0.31f, 0.33f, 0.36f, 0.4f })
    {
        // Earlier paints are forgotten before the line moves. The longest step, 0.36 to 0.4,
        // crosses 8 pixels, and each painted area must be under 200 / 8 = 25 wide.
        editor.painted.clear();
        editor.showPlayPosition (position);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! editor.painted.empty(); }, 10000)) << position;

        for (const auto& area : editor.painted)
            EXPECT_LT (area.getWidth(), width / 8) << position << ": painted " << area.toString();
    }

    runMessageLoopFor (100);

    // The comparison runs only where an X11 screen can be opened. The line stays at 0.4, so the
    // picture built up from narrow repaints and the one after a whole repaint must match in every
    // pixel of the editor.
    if (X11Screen screen; screen.isOpen())
    {
        ASSERT_TRUE (waitUntilPicturesShown (*window.getPeer()));
        const auto shown = screen.captureWindow ("Curve play line");
        ASSERT_TRUE (shown.isValid());
        editor.painted.clear();
        editor.repaint();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! editor.painted.empty(); }, 10000));
        runMessageLoopFor (100);
        ASSERT_TRUE (waitUntilPicturesShown (*window.getPeer()));
        const auto whole = screen.captureWindow ("Curve play line");
        ASSERT_TRUE (whole.isValid());

        EXPECT_EQ (countDifferingPixels (shown, whole, editor.getBounds()), 0);
    }
}

TEST_F (CurveEditorFixture, Snapshot)
{
    CurvePoint bent = point (0.5f, 0.5f);
    // The bend belongs to the third point, so it shapes the last segment, from x 0.5 to 1.
    bent.bend = 0.1f;
    curve.setPoints ({ point (0.0f, 0.1f), point (0.3f, 0.8f), bent, point (1.0f, 0.9f) });
    curve.updatePath (0.0f, 1.0f);
    curve.evaluate (0.62f, true);
    mouse.click (pixel (0.3f, 0.8f));
    EXPECT_TRUE (saveComponentSnapshot (editor, getSnapshotFolder().getChildFile ("CurveEditor.png"), 2.0f));
}
