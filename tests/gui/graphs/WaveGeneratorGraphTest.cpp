#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/editor/GraphPathPainter.h"
#include "gui/graphs/WaveGeneratorGraph.h"
#include "gui/look/KeptLayer.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"
#include "support/FakeInput.h"
#include "support/PaintProbe.h"
#include "support/PictureDifference.h"
#include "support/WindowPictures.h"
#include "support/X11Screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    struct WaveGraphFixture : ::testing::Test
    {
        WaveGraphFixture()
        {
            generator->prepare (512);
            generator->setSampleRate (48000.0f);
        }

        ScopedStyleSheet sheet;
        std::shared_ptr<WaveGenerator> generator { std::make_shared<WaveGenerator>() };
    };

    float wrapped (float phase)
    {
        auto p = std::fmod (phase, juce::MathConstants<float>::twoPi);
        return p < 0.0f ? p + juce::MathConstants<float>::twoPi : p;
    }

    /** The canvas that shows a graph's pictures (its child that repaints with the refresh). */
    SyncRepaintComponent* canvasOf (juce::Component& graph)
    {
        for (auto* child : graph.getChildren())
            if (auto* c = dynamic_cast<SyncRepaintComponent*> (child))
                return c;

        return nullptr;
    }

    /** How many pixels differ between two pictures of a window in a graph's area, the graph's
        own controls (its info button, its wave picker) left out: they are components of their
        own, with states of their own (the picker fades in and out with the pointer), and JUCE
        rounds a child's fractional geometry (the button's rounded corner, its letter) a little
        differently when a repaint's picture starts elsewhere in the window, by a level on a few
        antialiased pixels, whatever the graph's canvas repaints.
    */
    int differingPixelsOfGraph (const juce::Image& a, const juce::Image& b, juce::Component& host, juce::Component& graph)
    {
        juce::RectangleList<int> area (host.getLocalArea (&graph, graph.getLocalBounds()));

        for (auto* child : graph.getChildren())
            if (dynamic_cast<SyncRepaintComponent*> (child) == nullptr && child->isVisible())
                area.subtract (host.getLocalArea (child, child->getLocalBounds()));

        int differing = 0;

        for (const auto& r : area)
            differing += countDifferingPixels (a, b, r);

        return differing;
    }

    /** What the window titled title shows on the screen now, and once the graph has been
        repainted whole: nothing where no screen can be captured, or where a step failed (the
        failure recorded).
    */
    std::optional<std::pair<juce::Image, juce::Image>> shownThenRepaintedWhole (juce::ComponentPeer& peer, juce::Component& graph,
                                                                               const juce::String& title)
    {
        X11Screen screen;

        if (! screen.isOpen())
            return std::nullopt;

        const auto capture = [&]
        {
            return waitUntilPicturesShown (peer) ? screen.captureWindow (title) : juce::Image();
        };

        const auto shown = capture();
        graph.repaint();
        const auto painted = paintPendingRepaintsNow (peer);
        runMessageLoopFor (100);
        const auto whole = capture();

        if (! painted || ! shown.isValid() || ! whole.isValid() || shown.getBounds() != whole.getBounds())
        {
            ADD_FAILURE() << "the window " << title << " was captured before and after a whole repaint of the graph";
            return std::nullopt;
        }

        return std::pair { shown, whole };
    }

    /** A picture of the graph's frame as the canvas paints it (whole), at a pixel scale. */
    juce::Image paintedFrame (WaveGeneratorGraph& graph, float scale)
    {
        juce::Image picture (juce::Image::ARGB, (int) std::ceil ((float) graph.getWidth() * scale),
                             (int) std::ceil ((float) graph.getHeight() * scale), true, juce::SoftwareImageType());
        juce::Graphics g (picture);
        g.addTransform (juce::AffineTransform::scale (scale));
        graph.paintFrame (g);
        return picture;
    }

    /** The segments a path draws, its curves flattened finely. */
    std::vector<juce::Line<float>> segmentsOf (const juce::Path& path)
    {
        std::vector<juce::Line<float>> lines;

        for (juce::PathFlatteningIterator it (path, {}, 0.02f); it.next();)
            lines.emplace_back (it.x1, it.y1, it.x2, it.y2);

        return lines;
    }

    /** A triangle wave (period 80, between y 20 and 80) through the columns from..to. */
    void addTriangle (juce::Path& path, float from, float to)
    {
        for (auto x = from; x <= to; x += 1.0f)
        {
            const auto y = 50.0f + 30.0f * (std::abs (std::fmod (x, 80.0f) - 40.0f) / 20.0f - 1.0f);

            if (x == from)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
    }
}

// The graphs' fill is the area between their line and its baseline, each run of the line closed
// on its own. A start point that no segment follows (the graphs add such points to widen a
// path's bounds) used to leave an edge the renderer does not close: the fill then covered the
// whole width beside it, over the wave's dips and far from the line, where a repaint of the
// rows the line moved through did not reach. Curves were left out of the fill altogether.
TEST (GraphPathFill, FillsOnlyBetweenEachRunAndTheBaseline)
{
    const ScopedStyleSheet sheet;
    juce::Component component;
    component.setSize (200, 100);

    struct Case
    {
        const char* name;
        std::function<void (juce::Path&)> build;
        float baseline;
    };

    const Case cases[] = {
        { "one run", [] (juce::Path& p) { addTriangle (p, 0.0f, 199.0f); }, 50.0f },
        { "lone starts after the run", [] (juce::Path& p)
          {
              addTriangle (p, 0.0f, 199.0f);
              p.startNewSubPath (0.0f, 1.0f);
              p.startNewSubPath (0.0f, -1.0f);
          }, 50.0f },
        { "lone starts before and between two runs", [] (juce::Path& p)
          {
              p.startNewSubPath (5.0f, 10.0f);
              addTriangle (p, 0.0f, 90.0f);
              p.startNewSubPath (100.0f, 95.0f);
              addTriangle (p, 110.0f, 199.0f);
          }, 50.0f },
        { "baseline near the top", [] (juce::Path& p)
          {
              addTriangle (p, 0.0f, 199.0f);
              p.startNewSubPath (0.0f, 99.0f);
          }, 5.0f },
        { "curves down to a baseline at the bottom", [] (juce::Path& p)
          {
              p.startNewSubPath (0.0f, 90.0f);
              p.quadraticTo (50.0f, 10.0f, 100.0f, 60.0f);
              p.cubicTo (130.0f, 0.0f, 170.0f, 95.0f, 199.0f, 40.0f);
          }, 100.0f },
    };

    for (const auto& c : cases)
    {
        juce::Path path;
        c.build (path);
        const auto lines = segmentsOf (path);

        for (const auto scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (scale) + "x");
            juce::Image picture (juce::Image::ARGB, (int) (200.0f * scale), (int) (100.0f * scale), true, juce::SoftwareImageType());

            {
                juce::Graphics g (picture);
                g.addTransform (juce::AffineTransform::scale (scale));
                fillGraphPath (component, g, path, c.baseline);
            }

            int stray = 0, holes = 0;
            juce::Point<int> firstStray, firstHole;

            for (int py = 0; py < picture.getHeight(); ++py)
            {
                for (int px = 0; px < picture.getWidth(); ++px)
                {
                    const juce::Point<float> p (((float) px + 0.5f) / scale, ((float) py + 0.5f) / scale);
                    auto fromLine = 1.0e9f;
                    auto between = false;
                    auto lineY = 0.0f;

                    for (const auto& l : lines)
                    {
                        juce::Point<float> nearest;
                        fromLine = juce::jmin (fromLine, l.getDistanceFromPoint (p, nearest));
                        const auto left = juce::jmin (l.getStartX(), l.getEndX()), right = juce::jmax (l.getStartX(), l.getEndX());

                        if (right > left && p.x >= left && p.x <= right)
                        {
                            const auto y = l.getStartY() + (p.x - l.getStartX()) * (l.getEndY() - l.getStartY()) / (l.getEndX() - l.getStartX());

                            if ((p.y - c.baseline) * (y - c.baseline) >= 0.0f && std::abs (p.y - c.baseline) <= std::abs (y - c.baseline))
                                between = true, lineY = y;
                        }
                    }

                    // The stroke and the antialiased edges: neither filled nor empty for sure.
                    if (fromLine < 2.5f || std::abs (p.y - c.baseline) < 1.0f)
                        continue;

                    const auto alpha = picture.getPixelAt (px, py).getAlpha();

                    if (! between && alpha != 0 && stray++ == 0)
                        firstStray = { px, py };

                    if (between && std::abs (p.y - lineY) > 3.0f && std::abs (p.y - c.baseline) > 3.0f && alpha == 0 && holes++ == 0)
                        firstHole = { px, py };
                }
            }

            EXPECT_EQ (stray, 0) << "filled away from the line and outside its area, first at " << firstStray.toString();
            EXPECT_EQ (holes, 0) << "left empty between the line and the baseline, first at " << firstHole.toString();
        }
    }
}

TEST_F (WaveGraphFixture, ComputedModeSpansAHundredSamplesPerPixel)
{
    generator->setPhaseIncrement (0.001f);
    generator->setDisplayPhase (1.0f);
    WaveGeneratorGraph graph (generator);
    graph.setSize (300, 100);
    graph.updateValues();

    const auto span = generator->getScaledIncrement() * 100.0f * 300.0f;
    EXPECT_NEAR (span, 30.0f, 1.0e-3f);

    const auto& values = graph.getValues();
    ASSERT_EQ (values.size(), 300);
    EXPECT_FLOAT_EQ (values[0], -generator->getValueAt (wrapped (1.0f - 15.0f), 1.0f));
    EXPECT_FLOAT_EQ (values[299], -generator->getValueAt (wrapped (1.0f + 15.0f), 1.0f));
    EXPECT_FLOAT_EQ (values[150], -generator->getValueAt (wrapped (1.0f - 15.0f + 30.0f * 150.0f / 299.0f), 1.0f));
}

TEST_F (WaveGraphFixture, ValuesMapIntoTheGraphsHeight)
{
    const auto h = 112.0f;
    EXPECT_FLOAT_EQ (WaveGeneratorGraph::valueToY (-1.0f, h), 8.0f + (h - 16.0f) / 12.0f);
    EXPECT_FLOAT_EQ (WaveGeneratorGraph::valueToY (1.0f, h), 8.0f + 11.0f * (h - 16.0f) / 12.0f);
    EXPECT_FLOAT_EQ (WaveGeneratorGraph::valueToY (0.0f, h), 8.0f + (h - 16.0f) / 2.0f);
}

TEST_F (WaveGraphFixture, AYParameterOfOneHalfHalvesTheWave)
{
    generator->setPhaseIncrement (0.01f);
    WaveGeneratorGraph graph (generator);
    graph.setSize (200, 116);
    graph.updateValues();
    const auto full = graph.buildPath (116.0f);

    MidiParam y ("Y", juce::NormalisableRange<float> (0.0f, 1.0f));
    y.setNormalisedValue (0.5f, false, 0.0f);
    graph.setParameters (nullptr, &y);
    const auto half = graph.buildPath (116.0f);

    // Bounds without the two guard points at y = +-1.
    const auto waveHeight = [] (const juce::Path& p)
    {
        float low = 1.0e9f, high = -1.0e9f;
        for (juce::Path::Iterator it (p); it.next();)
            if (it.elementType == juce::Path::Iterator::lineTo)
                low = juce::jmin (low, it.y1), high = juce::jmax (high, it.y1);
        return high - low;
    };

    EXPECT_GT (waveHeight (full), 40.0f);
    EXPECT_NEAR (waveHeight (half), waveHeight (full) / 2.0f, 0.01f);
}

TEST_F (WaveGraphFixture, LiveModeShowsTheLatestValuesAndSurvivesAShorterRing)
{
    WaveGeneratorGraph graph (generator);
    graph.liveQueue = new LockFreeQueue();
    graph.setSize (300, 80);

    std::thread audio ([&] { for (int i = 0; i < 250; ++i) graph.liveQueue->pushValue ((float) i); });
    audio.join();
    graph.updateValues();
    EXPECT_EQ (graph.getWriteIndex(), 250);
    EXPECT_FLOAT_EQ (graph.getValues()[249], 249.0f);

    graph.setSize (100, 80);      // the ring shrinks below the write position
    EXPECT_EQ (graph.getWriteIndex(), 0);

    std::thread more ([&] { for (int i = 0; i < 130; ++i) graph.liveQueue->pushValue (1000.0f + (float) i); });
    more.join();
    graph.updateValues();         // more than the ring holds: the oldest are dropped
    EXPECT_EQ (graph.getValues().size(), 100);
    EXPECT_EQ (graph.getWriteIndex(), 0);
    EXPECT_FLOAT_EQ (graph.getValues()[0], 1030.0f);
    EXPECT_FLOAT_EQ (graph.getValues()[99], 1129.0f);
}

TEST_F (WaveGraphFixture, PickerAndGeneratorFollowEachOtherWithoutEcho)
{
    generator->setWaveType (2);
    WaveGeneratorGraph graph (generator);
    EXPECT_EQ (graph.getPicker().getSelectedIndex(), 2);
    EXPECT_EQ (graph.getPicker().getName(), "wave");

    int pickerChanges = 0;
    graph.getPicker().onChange = [&] { ++pickerChanges; };

    graph.getPicker().setSelectedWaveType (4);
    runMessageLoopFor (30);
    EXPECT_EQ (generator->getWaveType(), 4);
    EXPECT_EQ (pickerChanges, 1);

    generator->setWaveType (1);   // a preset load, say
    runMessageLoopFor (30);
    EXPECT_EQ (graph.getPicker().getSelectedIndex(), 1);
    EXPECT_EQ (generator->getWaveType(), 1);
    EXPECT_EQ (pickerChanges, 2);
}

TEST_F (WaveGraphFixture, KeepsNoImagesSinceItDrawsIntoTheFrame)
{
    WaveGeneratorGraph graph (generator);

    for (const auto& size : { juce::Rectangle<int> (300, 100), juce::Rectangle<int> (2000, 1000), juce::Rectangle<int> (30, 8) })
    {
        graph.setSize (size.getWidth(), size.getHeight());
        juce::Image frame (juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (frame);
        graph.paintEntireComponent (g, false);

        for (const auto& image : graph.getImages())
            EXPECT_FALSE (image.isValid()) << size.toString() << ": " << image.getWidth() << " x " << image.getHeight();
    }
}

TEST_F (WaveGraphFixture, Snapshot)
{
    const EditorOnScreen onScreen;
    generator->setWaveType (3);
    generator->setPhaseIncrement (0.0005f);
    WaveGeneratorGraph graph (generator);
    graph.setSize (300, 120);
    MouseDriver window (graph, { 10, 10 }, { 340, 160 });
    runMessageLoopFor (600);      // past the start-up half second
    graph.getPicker().setVisible (true);

    juce::Image scratch (juce::Image::ARGB, 300, 120, true);
    juce::Graphics g (scratch);
    graph.paintFrame (g);
    EXPECT_TRUE (saveComponentSnapshot (graph, getSnapshotFolder().getChildFile ("WaveGeneratorGraph.png"), 2.0f));
    EXPECT_TRUE (saveComponentSnapshot (graph, getSnapshotFolder().getChildFile ("WaveGeneratorGraph@1x.png"), 1.0f));

    // The picker's own picture of the wave, large enough to see its fill.
    WaveformComboBox picker ("wave");
    picker.setWaveGenerator (generator);
    picker.setSize (120, 48);
    picker.setSelectedWaveType (0);
    EXPECT_TRUE (saveComponentSnapshot (picker, getSnapshotFolder().getChildFile ("WaveformComboBox@2x.png"), 2.0f));
    EXPECT_TRUE (saveComponentSnapshot (picker, getSnapshotFolder().getChildFile ("WaveformComboBox@1x.png"), 1.0f));
}

TEST_F (WaveGraphFixture, APhaseStepDrawsANewPictureOnlyOnceTheLineMovesVisibly)
{
    // A slow free-running LFO: between two refreshes its phase moves a tiny step.
    generator->setPhaseIncrement (0.0001f);
    generator->setDisplayPhase (1.0f);
    const EditorOnScreen onScreen;
    WaveGeneratorGraph graph (generator);
    graph.setSize (300, 100);
    MouseDriver window (graph, { 10, 10 }, { 340, 140 });
    runMessageLoopFor (600);      // past the start-up half second

    juce::Image screen (juce::Image::ARGB, 300, 100, true);
    const auto paint = [&]
    {
        juce::Graphics g (screen);
        graph.paintFrame (g);
    };

    paint();
    EXPECT_FALSE (graph.needsRepaint()) << "nothing moved";

    struct Step { float phase; bool newPicture; };

    for (const auto& s : { Step { 1.0f + 1.0e-4f, false }, Step { 1.0f + 2.0e-3f, false },   // well under half a pixel
                           Step { 1.5f, true } })                                            // many pixels
    {
        generator->setDisplayPhase (s.phase);
        EXPECT_EQ (graph.needsRepaint(), s.newPicture) << "phase " << s.phase;
    }

    // Once drawn at the new phase, the graph is still again.
    paint();
    EXPECT_FALSE (graph.needsRepaint());

    // Anything else that changes the line draws at once.
    generator->setSkew (0.8f);
    EXPECT_TRUE (graph.needsRepaint());
}

// A square wave's line moves only at its jumps: a phase step that moves a jump near the right
// end by two columns, all else flat and still, must still draw a new picture.
TEST_F (WaveGraphFixture, AStepThatMovesOnlyAJumpFarRightDrawsANewPicture)
{
    generator->setWaveType (4);
    generator->setPhaseIncrement (1.0e-4f);
    const EditorOnScreen onScreen;
    WaveGeneratorGraph graph (generator);
    graph.setSize (300, 100);
    MouseDriver window (graph, { 10, 10 }, { 340, 140 });
    runMessageLoopFor (600);      // past the start-up half second

    juce::Image screen (juce::Image::ARGB, 300, 100, true);
    const auto paintAt = [&] (float phase)
    {
        generator->setDisplayPhase (phase);
        graph.requestPicture();
        juce::Graphics g (screen);
        graph.paintFrame (g);
    };

    const auto jumpColumns = [&graph]
    {
        std::vector<int> jumps;
        const auto& v = graph.getValues();

        for (int i = 1; i < v.size(); ++i)
            if (std::abs (v[i] - v[i - 1]) > 0.5f)
                jumps.push_back (i);

        return jumps;
    };

    // A phase at which the only jump lies in the last quarter of the line.
    auto phase = 0.0f;

    for (; phase < juce::MathConstants<float>::twoPi; phase += 0.05f)
    {
        paintAt (phase);
        const auto jumps = jumpColumns();

        if (! jumps.empty() && jumps.front() > 3 * graph.getWidth() / 4)
            break;
    }

    const auto before = jumpColumns();
    ASSERT_TRUE (! before.empty() && before.front() > 3 * graph.getWidth() / 4) << "no phase puts the square wave's only jump at the right";
    EXPECT_FALSE (graph.needsRepaint()) << "nothing moved";

    const auto perColumn = generator->getScaledIncrement() * 100.0f * (float) graph.getWidth() / (float) (graph.getWidth() - 1);
    generator->setDisplayPhase (phase + 2.0f * perColumn);
    EXPECT_TRUE (graph.needsRepaint()) << "the jump at column " << before.front() << " moved";
}

TEST_F (WaveGraphFixture, AMovingLineRepaintsOnlyTheRowsItCrosses)
{
    // A slow LFO about its zero crossing: a nearly flat line across the middle, moving a pixel
    // or so from one refresh to the next.
    const EditorOnScreen onScreen;
    generator->setPhaseIncrement (1.0e-5f);
    generator->setDisplayPhase (0.0f);
    WaveGeneratorGraph graph (generator);
    graph.setSize (300, 120);
    MouseDriver window (graph, { 10, 10 }, { 340, 160 });
    runMessageLoopFor (600);      // past the start-up half second

    PaintProbe probe;
    auto& host = *graph.getParentComponent();
    host.addAndMakeVisible (probe);
    probe.setBounds (graph.getBounds());

    SyncRepaintComponent* canvas = nullptr;

    for (auto* child : graph.getChildren())
        if (auto* c = dynamic_cast<SyncRepaintComponent*> (child))
            canvas = c;

    ASSERT_NE (canvas, nullptr);
    auto* peer = host.getPeer();
    ASSERT_NE (peer, nullptr);

    // The whole first picture, then the refreshes as the phase runs on, each painted at once.
    graph.repaint();
    ASSERT_TRUE (paintPendingRepaintsNow (*peer));
    probe.areas.clear();
    auto now = juce::Time::getMillisecondCounterHiRes() * 0.001 + 1000.0;

    for (int step = 1; step <= 8; ++step)
    {
        generator->setDisplayPhase (0.02f * (float) step);
        ASSERT_TRUE (canvas->onVBlank (now += 0.1)) << "step " << step;
        ASSERT_TRUE (paintPendingRepaintsNow (*peer));
    }

    ASSERT_FALSE (probe.areas.empty());

    for (const auto& area : probe.areas)
        EXPECT_LE (area.getHeight(), graph.getHeight() / 3) << "repainted " << area.toString() << " of the graph's " << graph.getBounds().toString();

    // What the screen shows is what a whole repaint of the graph shows: no line left behind.
    host.setName ("Wave rows");
    runMessageLoopFor (200);

    if (const auto pictures = shownThenRepaintedWhole (*peer, graph, "Wave rows"))
        EXPECT_EQ (differingPixelsOfGraph (pictures->first, pictures->second, host, graph), 0);

    host.removeChildComponent (&probe);
}

// The rows a line's stroke covers in each column strip are those of the outline JUCE strokes it
// with (its mitred corners cut to a bevel where the mitre reaches too far), found without
// stroking the line: no row of the outline is missed, and no strip reaches much past it.
TEST_F (WaveGraphFixture, StripSpansHoldTheStrokesOutlineAndLittleMore)
{
    WaveGeneratorGraph graph (generator);
    graph.setSize (300, 120);

    struct Line { const char* name; std::function<float (int)> y; };

    const Line lines[] {
        { "flat", [] (int) { return 60.0f; } },
        { "sine", [] (int x) { return 60.0f + 40.0f * std::sin ((float) x * 0.05f); } },
        { "triangle", [] (int x) { return 50.0f + 30.0f * (std::abs (std::fmod ((float) x, 80.0f) - 40.0f) / 20.0f - 1.0f); } },
        { "square", [] (int x) { return (x / 37) % 2 == 0 ? 20.0f : 100.0f; } },
        // Lone spikes of growing height, one on a strip's edge: their mitres go from within the
        // limit to past it (then only the bevel).
        { "spikes", [] (int x) { return x % 12 == 0 ? 60.0f - (float) (x / 12) * 0.37f : (x % 12 == 6 ? 60.0f + (float) (x / 12) * 0.15f : 60.0f); } },
        { "zigzag", [] (int x) { return x % 2 == 0 ? 30.0f : 90.0f; } },
        { "ramp", [] (int x) { return 110.0f - (float) (x % 100); } },
    };

    for (const auto& l : lines)
    {
        SCOPED_TRACE (l.name);
        juce::Path line;
        line.startNewSubPath (0.0f, l.y (0));

        for (int x = 1; x < graph.getWidth(); ++x)
            line.lineTo ((float) x, l.y (x));

        const auto spans = graph.spansOf (line);
        const auto numStrips = (size_t) ((graph.getWidth() + WaveGeneratorGraph::stripWidth - 1) / WaveGeneratorGraph::stripWidth);
        ASSERT_EQ (spans.top.size(), numStrips);
        ASSERT_EQ (spans.bottom.size(), numStrips);

        // The outline's rows in each strip: the extremes of its edges clipped to the strip.
        std::vector<float> top (numStrips, std::numeric_limits<float>::max()), bottom (numStrips, std::numeric_limits<float>::lowest());
        juce::Path outline;
        juce::PathStrokeType (WaveGeneratorGraph::lineThickness).createStrokedPath (outline, line);

        const auto stripOf = [numStrips] (float x) { return (size_t) juce::jlimit (0, (int) numStrips - 1, (int) std::floor (x / (float) WaveGeneratorGraph::stripWidth)); };

        for (juce::PathFlatteningIterator e (outline); e.next();)
        {
            const auto left = juce::jmin (e.x1, e.x2), right = juce::jmax (e.x1, e.x2);
            const auto yAt = [&] (float x) { return right > left ? e.y1 + (x - e.x1) * (e.y2 - e.y1) / (e.x2 - e.x1) : e.y1; };

            for (auto strip = stripOf (left); strip <= stripOf (right); ++strip)
            {
                const auto from = juce::jmax (left, (float) strip * WaveGeneratorGraph::stripWidth);
                const auto to = juce::jmin (right, (float) (strip + 1) * WaveGeneratorGraph::stripWidth);
                const auto ya = yAt (from), yb = right > left ? yAt (to) : e.y2;
                top[strip] = juce::jmin (top[strip], ya, yb);
                bottom[strip] = juce::jmax (bottom[strip], ya, yb);
            }
        }

        for (size_t strip = 0; strip < numStrips; ++strip)
        {
            SCOPED_TRACE ("strip " + juce::String ((int) strip));
            EXPECT_LE (spans.top[strip], top[strip] + 1.0e-3f);
            EXPECT_GE (spans.bottom[strip], bottom[strip] - 1.0e-3f);
            EXPECT_GE (spans.top[strip], top[strip] - 0.05f);
            EXPECT_LE (spans.bottom[strip], bottom[strip] + 0.05f);
        }
    }
}

// A refresh repaints only the areas the graph names for its next picture: every pixel in which
// the next picture differs from the shown one must lie inside them, at any pixel scale, for
// smooth waves, sharp corners and vertical jumps. A moving line never names the whole graph, and
// on a large screen (the editor at three times its size) it names column strips around its old
// and new strokes, not the band of rows it spans.
TEST_F (WaveGraphFixture, ANewPictureDiffersOnlyInsideTheAreasItAsksFor)
{
    const EditorOnScreen onScreen;
    WaveGeneratorGraph graph (generator);
    graph.setSize (300, 120);
    MouseDriver window (graph, { 10, 10 }, { 340, 160 });
    runMessageLoopFor (600);      // past the start-up half second
    ASSERT_TRUE (graph.isReadyToPaint());

    struct Case { int waveType; float increment, phaseStep; };

    for (const auto& c : { Case { 0, 1.0e-4f, 0.05f },      // sine, a few pixels a step
                           Case { 3, 1.0e-4f, 0.3f },       // triangle: mitred corners, many pixels a step
                           Case { 4, 2.0e-4f, 0.2f },       // square: vertical jumps
                           Case { 1, 1.0e-5f, 0.004f } })   // a slow ramp about its zero crossing
    {
        for (const auto scale : { 1.0f, 2.0f, 3.0f })
        {
            SCOPED_TRACE ("wave " + juce::String (c.waveType) + " at " + juce::String (scale) + "x");
            graph.setTransform (juce::AffineTransform::scale (scale));
            generator->setWaveType (c.waveType);
            generator->setPhaseIncrement (c.increment);
            generator->setDisplayPhase (1.0f);
            graph.requestPicture();
            auto shown = paintedFrame (graph, scale);
            const auto graphArea = (float) (graph.getWidth() * graph.getHeight());

            for (int step = 1; step <= 12; ++step)
            {
                generator->setDisplayPhase (1.0f + c.phaseStep * (float) step);
                const juce::RectangleList<int> areas (graph.takeChangedArea());
                const auto next = paintedFrame (graph, scale);

                juce::RectangleList<int> pixels;

                for (const auto& area : areas)
                    pixels.add ((area.toFloat() * scale).getSmallestIntegerContainer());

                int outside = 0;
                juce::Point<int> first;

                for (int y = 0; y < next.getHeight(); ++y)
                    for (int x = 0; x < next.getWidth(); ++x)
                        if (next.getPixelAt (x, y) != shown.getPixelAt (x, y) && ! pixels.containsPoint (x, y) && outside++ == 0)
                            first = { x, y };

                EXPECT_EQ (outside, 0) << "step " << step << ": changed outside the areas asked for, first at " << first.toString();

                float asked = 0.0f;

                for (const auto& area : areas)
                    asked += (float) (area.getWidth() * area.getHeight());

                EXPECT_LT (asked, scale >= 3.0f ? graphArea / 3.0f : graphArea) << "step " << step << ": " << areas.getNumRectangles() << " areas";
                shown = next;
            }
        }
    }

}

// What the window shows after many refreshes of a moving line, some joined by repaints of other
// parts of the graph, is what a whole repaint of the graph shows: no stroke or fill left behind,
// on a screen of the graph's own pixels and on one of twice as many.
TEST_F (WaveGraphFixture, AfterManyMovesTheWindowShowsWhatAWholeRepaintShows)
{
    const EditorOnScreen onScreen;

    struct Case { int waveType; float scale; };

    for (const auto& c : { Case { 0, 1.0f }, Case { 4, 1.0f }, Case { 0, 2.0f }, Case { 3, 2.0f }, Case { 4, 2.0f }, Case { 1, 1.5f } })
    {
        SCOPED_TRACE ("wave " + juce::String (c.waveType) + " at " + juce::String (c.scale) + "x");
        generator->setWaveType (c.waveType);
        generator->setPhaseIncrement (1.0e-4f);
        generator->setDisplayPhase (0.0f);

        juce::Component holder;
        holder.setSize (320, 140);
        holder.setTransform (juce::AffineTransform::scale (c.scale));
        WaveGeneratorGraph graph (generator);
        holder.addAndMakeVisible (graph);
        graph.setBounds (10, 10, 300, 120);
        const auto windowSize = (juce::Point<float> (340.0f, 160.0f) * c.scale).toInt();
        MouseDriver window (holder, { 0, 0 }, windowSize);
        FakeInput().moveOffTheWindows();   // no picker fading in under the pointer
        runMessageLoopFor (600);           // past the start-up half second

        auto* canvas = canvasOf (graph);
        ASSERT_NE (canvas, nullptr);
        auto& host = *holder.getParentComponent();
        auto* peer = host.getPeer();
        ASSERT_NE (peer, nullptr);

        graph.repaint();
        ASSERT_TRUE (paintPendingRepaintsNow (*peer));
        auto now = juce::Time::getMillisecondCounterHiRes() * 0.001 + 1000.0;

        for (int step = 1; step <= 40; ++step)
        {
            generator->setDisplayPhase (0.07f * (float) step);
            ASSERT_TRUE (canvas->onVBlank (now += 0.1)) << "step " << step;

            // Now and then another part of the graph repaints in the same paint.
            if (step % 7 == 0)
                graph.repaint (juce::Rectangle<int> (40 + 5 * step, 0, 30, 50));

            ASSERT_TRUE (paintPendingRepaintsNow (*peer));
        }

        const auto title = "Wave moves " + juce::String (c.waveType) + " " + juce::String (c.scale);
        host.setName (title);
        runMessageLoopFor (200);

        if (const auto pictures = shownThenRepaintedWhole (*peer, graph, title))
            EXPECT_EQ (differingPixelsOfGraph (pictures->first, pictures->second, host, graph), 0);
    }

}

// In the editor the graph lies in a panel that keeps its painting as a picture: the strips a
// moving line repaints are faded, with the spotlight laid over them, straight into that picture.
// After many moves the window shows what a whole repaint of the graph shows, at the screen's own
// pixels and at twice as many.
TEST_F (WaveGraphFixture, InAKeptPanelAfterManyMovesTheWindowShowsWhatAWholeRepaintShows)
{
    const EditorOnScreen onScreen;

    /** A panel with an opaque gradient, as the rack's containers paint under their editors. */
    struct Panel : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff203040), 0.0f, 0.0f, juce::Colour (0xff101418), 0.0f, (float) getHeight(), false));
            g.fillAll();
        }
    };

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (juce::String (scale) + "x");
        generator->setWaveType (3);
        generator->setPhaseIncrement (1.0e-4f);
        generator->setDisplayPhase (0.0f);

        Panel panel;
        panel.setSize (320, 140);
        panel.setTransform (juce::AffineTransform::scale (scale));
        panel.setCachedComponentImage (new KeptLayer (panel));
        WaveGeneratorGraph graph (generator);
        panel.addAndMakeVisible (graph);
        graph.setBounds (10, 10, 300, 120);
        const auto windowSize = (juce::Point<float> (340.0f, 160.0f) * scale).toInt();
        MouseDriver window (panel, { 0, 0 }, windowSize);
        FakeInput().moveOffTheWindows();
        runMessageLoopFor (600);

        auto* canvas = canvasOf (graph);
        ASSERT_NE (canvas, nullptr);
        auto& host = *panel.getParentComponent();
        auto* peer = host.getPeer();
        ASSERT_NE (peer, nullptr);

        graph.repaint();
        ASSERT_TRUE (paintPendingRepaintsNow (*peer));
        auto now = juce::Time::getMillisecondCounterHiRes() * 0.001 + 1000.0;
        const auto paintingsBefore = KeptLayer::of (panel)->getNumPaintings();

        for (int step = 1; step <= 30; ++step)
        {
            generator->setDisplayPhase (0.11f * (float) step);
            ASSERT_TRUE (canvas->onVBlank (now += 0.1)) << "step " << step;
            ASSERT_TRUE (paintPendingRepaintsNow (*peer));
        }

        ASSERT_GT (KeptLayer::of (panel)->getNumPaintings(), paintingsBefore) << "the strips were painted into the panel's picture";

        const auto title = "Wave in a kept panel " + juce::String (scale);
        host.setName (title);
        runMessageLoopFor (200);

        if (const auto pictures = shownThenRepaintedWhole (*peer, graph, title))
        {
            const auto& shown = pictures->first;
            EXPECT_EQ (differingPixelsOfGraph (shown, pictures->second, host, graph), 0);

            const auto name = "WaveGeneratorGraphInKeptPanel@" + juce::String ((int) scale) + "x.png";
            juce::PNGImageFormat png;
            juce::FileOutputStream out (getSnapshotFolder().getChildFile (name));
            out.setPosition (0);
            out.truncate();
            EXPECT_TRUE (out.openedOk() && png.writeImageToStream (shown, out));
        }
    }
}
