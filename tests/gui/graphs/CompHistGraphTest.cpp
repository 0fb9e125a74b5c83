/*
 * Tests a compressor's scrolling history graph: its decibel-to-pixel scales, how it draws queued
 * points, when it freezes, its drags and the settings it keeps. Points travel from a producer
 * thread into three queues for input, output and gain; updateHistory() on the test's thread then
 * takes the same number from each and returns how many it drew. The fixture does the first full
 * redraw and parks the pointer outside, since a pointer over the graph or a stopped transport
 * holds updates at zero.
 */
#include "effects/processors/dynamics/CompressorProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/ScopedTransport.h"
#include "gui/graphs/CompHistGraph.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    void setThreshold (CompressorProcessor& c, float db)
    {
        auto* t = c.params[CompressorProcessor::thresholdIndex];
        t->setNormalisedValue (t->getCurrentRange().convertTo0to1 (db), false, 0.0f);
    }

    /** Pushes history points from another thread, as the audio thread does. */
    void pushHistory (CompressorProcessor& c, int inputs, int outputs, int gains, float inputDb = -12.0f)
    {
        // The thread is joined before returning, so every point is queued when the test next calls
        // updateHistory(). The repeat lengths 7, 5 and 4 help to tell positions apart.
        std::thread producer ([&]
        {
            for (int i = 0; i < inputs; ++i)  c.inputHistoryQueue->pushValue (inputDb + (float) (i % 7));
            for (int i = 0; i < outputs; ++i) c.outputHistoryQueue->pushValue (inputDb - 6.0f + (float) (i % 5));
            for (int i = 0; i < gains; ++i)   c.gainHistoryQueue->pushValue (-3.0f - (float) (i % 4));
        });
        producer.join();
    }

    /** A history graph of a compressor in a real window, with an editor counted as on screen. */
    struct CompHistGraphFixture : ::testing::Test
    {
        CompHistGraphFixture()
        {
            graph = std::make_unique<CompHistGraph> (compressor);
            graph->setSize (400, 300);
            mouse = std::make_unique<MouseDriver> (*graph, juce::Point<int> { 0, 0 }, juce::Point<int> { 420, 320 });
            runMessageLoopUntil ([this] { return graph->isReadyToPaint(); }, 3000);
            mouse->move ({ 500.0f, 500.0f });   // the pointer rests outside the graph
            graph->updateHistory();             // the first full redraw
        }

        ~CompHistGraphFixture() override
        {
            mouse.reset();
            graph.reset();
        }

        ScopedStyleSheet sheet;
        ScopedTransport transport { true };
        EditorOnScreen onScreen;
        CompressorProcessor compressor;
        std::unique_ptr<CompHistGraph> graph;
        std::unique_ptr<MouseDriver> mouse;
    };
}

//==============================================================================
TEST (CompHistGraphScale, LevelAndGainChangeGeometry)
{
    ScopedStyleSheet sheet;
    CompressorProcessor compressor;
    CompHistGraph graph (compressor);
    graph.setSize (500, 400);
    graph.setSeparator (0.33f);
    setThreshold (compressor, -20.0f);

    // The separator is at 400 * 0.33 = 132 and the level area starts 10 pixels lower, at 142; it
    // ends 4 above the bottom edge, at 396. Those 254 pixels span 0 to -60 dB, and levels beyond
    // either end stay on the edge: +6 dB lands on 142 and -100 dB on 396.
    EXPECT_NEAR (graph.getLevelTop(), 142.0f, 1.0e-3f);
    EXPECT_NEAR (graph.levelToY (0.0f), 142.0f, 1.0e-3f);
    EXPECT_NEAR (graph.levelToY (-60.0f), 396.0f, 1.0e-3f);
    EXPECT_NEAR (graph.levelToY (-100.0f), 396.0f, 1.0e-3f);
    EXPECT_NEAR (graph.levelToY (6.0f), 142.0f, 1.0e-3f);
    EXPECT_NEAR (graph.gainChangeToY (0.0f), 4.0f, 1.0e-3f);
    EXPECT_NEAR (graph.gainChangeToY (-30.0f), 400.0f * 0.33f - 16.0f, 1.0e-3f);
    EXPECT_NEAR (graph.yToLevel (graph.levelToY (-24.0f)), -24.0f, 0.5f);

    struct Case { float threshold, range, extent; };

    // The range is one and a half times the threshold but at least 3 dB deep: -20 gives -30, and 0
    // still gives -3. The grid extent fits the same depth held between 6 and 60 dB, so -60 gives
    // 60 and not 90.
    for (const auto& c : { Case { -2.0f, -3.0f, 6.0f }, Case { 0.0f, -3.0f, 6.0f }, Case { -20.0f, -30.0f, 30.0f }, Case { -60.0f, -90.0f, 60.0f } })
    {
        EXPECT_EQ (CompHistGraph::gainChangeRange (c.threshold), c.range) << c.threshold;
        EXPECT_EQ (CompHistGraph::gainGridExtent (c.threshold), c.extent) << c.threshold;
    }
}

TEST (CompHistGraphScale, ALevelAreaOfNoHeightDrawsNoLevel)
{
    ScopedStyleSheet sheet;
    CompressorProcessor compressor;
    CompHistGraph graph (compressor);

    // At height 40 the level area would start at 40 * 0.7 + 10 = 38, below its end at 36, so there
    // is no height to divide by. Both conversions must then give fixed, finite answers, and
    // painting must still work.
    for (auto h : { 40, 43, 30 })
    {
        graph.setSize (300, h);
        graph.setSeparator (0.7f);
        ASSERT_FALSE (graph.hasLevelArea()) << h;
        EXPECT_EQ (graph.yToLevel ((float) h / 2.0f), 0.0f) << h;
        EXPECT_TRUE (std::isfinite (graph.levelToY (-30.0f))) << h;
        EXPECT_EQ (graph.levelToY (-30.0f), graph.getLevelTop()) << h;

        juce::Image picture (juce::Image::ARGB, 300, h, true);
        juce::Graphics g (picture);
        graph.paintEntireComponent (g, true);
    }
}

//==============================================================================
TEST_F (CompHistGraphFixture, TheThreeHistoriesAdvanceTogetherByTheSmallestCount)
{
    // The queues now hold 20, 12 and 15 points; 12 are taken from each, leaving 8, 0 and 3. The
    // second push brings all three to 8.
    pushHistory (compressor, 20, 12, 15);
    const auto before = graph->getWritePosition();
    EXPECT_EQ (graph->updateHistory(), 12);
    EXPECT_EQ (graph->getWritePosition(), before + 12);

    // The rest waits in the queues until the others catch up.
    pushHistory (compressor, 0, 8, 5);
    EXPECT_EQ (graph->updateHistory(), 8);
    EXPECT_EQ (graph->getWritePosition(), before + 20);
    const auto last = (size_t) (graph->getWritePosition() - 1);
    // The newest input is number 19 of the first push, -12 + 5 = -7 dB; the newest output and gain
    // come from the second push, -18 + 2 = -16 and -3 - 0 = -3.
    EXPECT_EQ (graph->getInputHistory()[last], -12.0f + (float) (19 % 7));
    EXPECT_EQ (graph->getOutputHistory()[last], -18.0f + (float) (7 % 5));
    EXPECT_EQ (graph->getGainHistory()[last], -3.0f - (float) (4 % 4));
}

TEST_F (CompHistGraphFixture, FewWaitingValuesWait)
{
    // Three points are too few for an update, yet they are kept: one more makes four, and all four
    // are drawn.
    pushHistory (compressor, 3, 3, 3);
    EXPECT_EQ (graph->updateHistory(), 0);
    pushHistory (compressor, 1, 1, 1);
    EXPECT_EQ (graph->updateHistory(), 4);
}

TEST_F (CompHistGraphFixture, IncrementalColumnsEqualAFullRedraw)
{
    setThreshold (compressor, -18.0f);

    for (int k = 0; k < 12; ++k)
    {
        pushHistory (compressor, 7 + k, 7 + k, 7 + k, -40.0f + 2.5f * (float) k);
        ASSERT_EQ (graph->updateHistory(), 7 + k);
    }

    // A juce::Image shares its pixels when copied by value, so a real copy is needed before the
    // redraw can paint over them.
    const auto incremental = graph->getHistoryImage().createCopy();
    graph->requestFullRedraw();
    // A full redraw reports one point per pixel of the 400-pixel width; no new points are waiting.
    ASSERT_EQ (graph->updateHistory(), 400);
    const auto& full = graph->getHistoryImage();

    // Only antialiasing where two frames' strokes meet (12 seams, three lines) may differ, slightly.
    auto worst = 0, differing = 0;
    juce::Point<int> where;

    for (int y = 0; y < full.getHeight(); ++y)
        for (int x = 0; x < full.getWidth(); ++x)
        {
            const auto a = incremental.getPixelAt (x, y), b = full.getPixelAt (x, y);
            const auto d = std::abs ((int) a.getAlpha() - (int) b.getAlpha());
            // Differences up to 24 are not counted, and the limit below allows two pixels per line
            // at each seam.
            differing += d > 24 ? 1 : 0;

            if (d > worst)
            {
                worst = d;
                where = { x, y };
            }
        }

    EXPECT_LE (worst, 96) << "at " << where.x << "," << where.y;
    EXPECT_LE (differing, 12 * 3 * 2);
}

TEST_F (CompHistGraphFixture, FrozenWhileTheMouseIsOverItOrTheTransportStops)
{
    mouse->move ({ 200.0f, 150.0f });
    pushHistory (compressor, 10, 10, 10);
    EXPECT_EQ (graph->updateHistory(), 0);
    EXPECT_FALSE (graph->hasNewFrame());

    // The ten points pushed under the pointer were held, not dropped, and arrive in one update
    // once it leaves.
    mouse->move ({ 500.0f, 500.0f });
    EXPECT_TRUE (graph->hasNewFrame());
    EXPECT_EQ (graph->updateHistory(), 10);

    ScopedTransport::set (false);
    pushHistory (compressor, 10, 10, 10);
    EXPECT_FALSE (graph->hasNewFrame());
    EXPECT_EQ (graph->updateHistory(), 0);
    ScopedTransport::set (true);
    EXPECT_EQ (graph->updateHistory(), 10);
}

TEST_F (CompHistGraphFixture, SeparatorAndZoomDragsStopAtTheirLimits)
{
    setThreshold (compressor, -40.0f);
    graph->infoButton.setToggleState (true, juce::dontSendNotification);
    const auto sy = graph->getSeparatorY();

    mouse->press ({ 10.0f, sy });
    // Height 2 of 300 would put the separator near 0.007 and 290 near 0.97; it stops at 0.1 and
    // 0.7. Moving it changes the vertical scales, so the columns already drawn are out of date.
    mouse->drag ({ 10.0f, 2.0f });
    EXPECT_FLOAT_EQ (graph->getSeparator(), 0.1f);
    mouse->drag ({ 10.0f, 290.0f });
    EXPECT_FLOAT_EQ (graph->getSeparator(), 0.7f);
    EXPECT_TRUE (graph->isFullRedrawPending());
    mouse->release ({ 10.0f, 290.0f });

    struct Case { float dx, dy, rate; };

    // The cases fit a change of 200 per pixel, right or up being higher: 100 + 200 = 300. Twenty
    // pixels would give 4100 or -3900, held at 2000 and 20.
    for (const auto& c : { Case { 1.0f, 0.0f, 300.0f }, Case { 0.0f, -1.0f, 300.0f }, Case { 20.0f, 0.0f, 2000.0f }, Case { -20.0f, 0.0f, 20.0f } })
        EXPECT_EQ (LevelHistoryGraph::ZoomButton::rateForDrag (100.0f, 200.0f, c.dx, c.dy), c.rate) << c.dx << "," << c.dy;

    // The zoom button is a child of the graph: the window routes the drag to it.
    const auto zoom = graph->zoomButton.getBounds().getCentre().toFloat();
    compressor.historyRate = 100.0f;
    mouse->press (zoom);
    mouse->drag (zoom + juce::Point<float> (10.0f, 0.0f));
    EXPECT_EQ (compressor.historyRate.load(), 2000.0f);
    mouse->drag (zoom + juce::Point<float> (-10.0f, 0.0f));
    EXPECT_EQ (compressor.historyRate.load(), 20.0f);
    mouse->release (zoom);
}

TEST_F (CompHistGraphFixture, DraggingTheThresholdLineIsOneGesture)
{
    setThreshold (compressor, -20.0f);
    auto* threshold = compressor.params[CompressorProcessor::thresholdIndex];
    const auto y = graph->levelToY (-20.0f);

    mouse->press ({ 200.0f, y + 3.0f });
    EXPECT_TRUE (threshold->isInGesture());
    mouse->drag ({ 200.0f, graph->levelToY (-40.0f) });
    // The press was 3 pixels below the line. The level area has about 187 pixels for 60 dB, so
    // that offset is worth about 0.96 dB, just inside the tolerance.
    EXPECT_NEAR (threshold->getPlainValue(), -40.0f, 1.0f);
    mouse->release ({ 200.0f, graph->levelToY (-40.0f) });
    EXPECT_FALSE (threshold->isInGesture());
}

TEST (CompHistGraphSettings, InfoAndSeparatorRoundTrip)
{
    ScopedStyleSheet sheet;
    CompressorProcessor compressor;
    {
        // This graph is destroyed at the end of the block, so its settings must be kept outside it
        // for the next graph of the same compressor to find.
        CompHistGraph graph (compressor);
        EXPECT_TRUE (graph.infoButton.getToggleState());
        EXPECT_FLOAT_EQ (graph.getSeparator(), 0.33f);
        graph.setSize (300, 300);
        graph.infoButton.setToggleState (false, juce::dontSendNotification);
        graph.setSeparator (0.5f);
    }

    CompHistGraph reopened (compressor);
    EXPECT_FALSE (reopened.infoButton.getToggleState());
    EXPECT_FLOAT_EQ (reopened.getSeparator(), 0.5f);
}

TEST_F (CompHistGraphFixture, Snapshot)
{
    setThreshold (compressor, -24.0f);
    graph->infoButton.setToggleState (true, juce::dontSendNotification);

    for (int k = 0; k < 40; ++k)
    {
        std::thread producer ([&]
        {
            for (int i = 0; i < 10; ++i)
            {
                // t runs on across batches, so the sine has no jumps; 40 batches of 10 fill the
                // 400-pixel width.
                const auto t = (float) (k * 10 + i);
                const auto in = -30.0f + 18.0f * std::sin (t * 0.03f);
                compressor.inputHistoryQueue->pushValue (in);
                // The three series agree with each other: above -24 dB, an input of -12 gives an
                // output of -24 + 12 * 0.3 = -20.4 and a gain change of -0.7 * 12 = -8.4, which is
                // the difference.
                compressor.outputHistoryQueue->pushValue (in > -24.0f ? -24.0f + (in + 24.0f) * 0.3f : in);
                compressor.gainHistoryQueue->pushValue (in > -24.0f ? -0.7f * (in + 24.0f) : 0.0f);
            }
        });
        producer.join();
        graph->updateHistory();
    }

    EXPECT_TRUE (saveComponentSnapshot (*graph, getSnapshotFolder().getChildFile ("CompHistGraph.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*graph, getSnapshotFolder().getChildFile ("CompHistGraph@2x.png"), 2.0f));
}
