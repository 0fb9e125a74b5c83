/*
 * Tests the curve view, the band strip, the level history and the whole Vorlane panel, with mouse
 * and key input sent through a real window. Edits go into the processor's curves and parameters,
 * and the tests read them back from there as well as from the view. Tests that feed levels push
 * them from a second thread and join it before reading, so the counts are exact. Fixture members
 * are declared so that the style sheet, the on-screen editor and the processor outlive the views.
 */
#include "effects/processors/vorlane/VorlaneAP.h"
#include "gui/IdleFrames.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/ScopedTransport.h"
#include "gui/effect_editors/vorlane/VorlaneUI.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // The points are read afresh at each use, because an edit can change both their number and
    // their order.
    std::vector<CurvePoint> pointsOf (VorlaneAP& p, int bank)
    {
        return p.curves[(size_t) bank].getPoints();
    }

    /** A curve view of the processor in a real window, with an editor counted as on screen. */
    struct CurveGraphFixture : ::testing::Test
    {
        CurveGraphFixture()
        {
            graph = std::make_unique<CurveGraph> (processor);
            graph->setSize (400, 300);
            // The window is 20 pixels larger than the view each way, so the view's edges lie
            // inside it.
            mouse = std::make_unique<MouseDriver> (*graph, juce::Point<int> { 0, 0 }, juce::Point<int> { 420, 320 });
            runMessageLoopUntil ([this] { return graph->isReadyToPaint(); }, 3000);
        }

        ~CurveGraphFixture() override
        {
            // The mouse driver was built on the view and the view on the processor, so they are
            // taken down in that order.
            mouse.reset();
            graph.reset();
        }

        /** Where a point is drawn, kept a pixel inside the view (points on the edges are drawn on them). */
        juce::Point<float> at (const CurvePoint& p) const
        {
            const auto s = graph->pointToScreen (p.x, p.y);
            return { juce::jlimit (1.0f, (float) graph->getWidth() - 2.0f, s.x), juce::jlimit (1.0f, (float) graph->getHeight() - 2.0f, s.y) };
        }

        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        VorlaneAP processor;
        std::unique_ptr<CurveGraph> graph;
        std::unique_ptr<MouseDriver> mouse;
    };
}

//==============================================================================
TEST (CurveGraphScale, BothAxesShareOneSkewedScale)
{
    struct Case { float db, n; };

    // The scale runs from 0 at 0 dB to 1 at -60 dB and is clamped beyond both. It is not linear:
    // -7.5 dB is an eighth of the range but takes up a quarter of the axis, so loud levels get
    // more room.
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 3.0f, 0.0f }, Case { -60.0f, 1.0f }, Case { -100.0f, 1.0f }, Case { -7.5f, 0.25f } })
    {
        EXPECT_NEAR (CurveGraph::levelProportion (c.db), c.n, 1.0e-5f) << c.db;

        // Clamped levels can't be recovered: 3 dB maps to 0, which maps back to 0 dB. Only levels
        // inside the range are converted back.
        if (c.db <= 0.0f && c.db >= -60.0f)
            EXPECT_NEAR (CurveGraph::proportionToLevel (c.n), c.db, 1.0e-3f) << c.db;
    }
}

TEST_F (CurveGraphFixture, TheDefaultCurveShowsFivePointsAndBankBIsTheGhost)
{
    EXPECT_EQ (graph->getBank(), 0);
    EXPECT_EQ (graph->getNumPoints(), 5);
    EXPECT_FALSE (graph->getCurvePath().isEmpty());
    EXPECT_FALSE (graph->getGhostPath().isEmpty());
    EXPECT_EQ (graph->getSelectedIndex(), -1);
}

TEST_F (CurveGraphFixture, DraggingAPointPinsItToTheEdges)
{
    const auto points = pointsOf (processor, 0);
    const auto index = 2;   // (-40 dB, -20 dB) after sorting
    const auto start = at (points[(size_t) index]);
    // Stored coordinates are linear in decibels, unlike the drawn ones: (-40 + 60) / 60 = 0.333.
    ASSERT_NEAR (points[(size_t) index].x, 0.333f, 1.0e-3f);

    mouse->press (start);
    EXPECT_EQ (graph->getSelectedIndex(), index);
    // Beyond the left and top edges, which stand for x = 0 and y = 1. The coordinates have to stop
    // exactly there.
    mouse->drag ({ -50.0f, -40.0f });
    mouse->release ({ -50.0f, -40.0f });

    const auto moved = pointsOf (processor, 0);
    // Searched by value, because the points are kept sorted and a move to x = 0 can change the
    // index.
    const auto pinned = std::find_if (moved.begin(), moved.end(), [] (const CurvePoint& p) { return p.y == 1.0f && p.x == 0.0f; });
    EXPECT_NE (pinned, moved.end());
    EXPECT_EQ ((int) moved.size(), 5);
}

TEST_F (CurveGraphFixture, DoubleClickSelectsAndASecondDeletes)
{
    const auto target = at (pointsOf (processor, 0)[2]);

    mouse->doubleClick (target);
    EXPECT_EQ (graph->getSelectedIndex(), 2);
    EXPECT_EQ (graph->getNumPoints(), 5);

    // The first double click left the point selected, and only on a selected point does a double
    // click delete.
    mouse->doubleClick (target);
    EXPECT_EQ (graph->getNumPoints(), 4);
    EXPECT_EQ (graph->getSelectedIndex(), -1);

    // Elsewhere: a new point, selected.
    mouse->doubleClick ({ 200.0f, 100.0f });
    EXPECT_EQ (graph->getNumPoints(), 5);
    // The new point's index depends on where it is sorted in, so only the presence of a selection
    // is checked.
    EXPECT_GE (graph->getSelectedIndex(), 0);
}

TEST_F (CurveGraphFixture, OnlyDeleteAndBackspaceAreConsumed)
{
    mouse->press (at (pointsOf (processor, 0)[2]));
    mouse->release (at (pointsOf (processor, 0)[2]));
    ASSERT_EQ (graph->getSelectedIndex(), 2);

    // Keys sent to the window's peer go to the focused component as real ones do, so the test
    // first makes sure that the press gave the view the focus.
    auto* peer = mouse->host.getPeer();
    EXPECT_TRUE (graph->hasKeyboardFocus (false));
    // Returning false leaves the key to whoever comes next, for example a host with shortcuts of
    // its own.
    EXPECT_FALSE (graph->keyPressed (juce::KeyPress ('a'), graph.get()));
    EXPECT_FALSE (graph->keyPressed (juce::KeyPress (juce::KeyPress::leftKey), graph.get()));
    EXPECT_EQ (graph->getNumPoints(), 5);

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (graph->getNumPoints(), 4);

    // Index 1 of the shortened list. The press has to select a point again, because the delete
    // took the selection with it.
    mouse->press (at (pointsOf (processor, 0)[1]));
    mouse->release (at (pointsOf (processor, 0)[1]));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (graph->getNumPoints(), 3);
}

TEST_F (CurveGraphFixture, ASelectionNeverOutlivesItsPoint)
{
    mouse->press (at (pointsOf (processor, 0)[2]));
    mouse->release (at (pointsOf (processor, 0)[2]));
    ASSERT_EQ (graph->getSelectedIndex(), 2);

    // A state load replaces every point.
    std::vector<CurvePoint> loaded (2);
    loaded[0].x = 0.0f; loaded[0].y = 0.1f;
    loaded[1].x = 1.0f; loaded[1].y = 0.9f;
    // Changes the curve behind the view's back. The selected index 2 no longer exists among two
    // points, so the view has to report -1 at once, without a message loop.
    processor.curves[0].setPoints (loaded);
    EXPECT_EQ (graph->getSelectedIndex(), -1);

    auto* peer = mouse->host.getPeer();
    // With nothing selected the key must leave both loaded points alone, and so must the drag that
    // follows.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (graph->getNumPoints(), 2);

    mouse->press ({ 390.0f, 290.0f });
    mouse->drag ({ 380.0f, 200.0f });
    mouse->release ({ 380.0f, 200.0f });
    EXPECT_EQ (graph->getNumPoints(), 2);
}

TEST_F (CurveGraphFixture, DraggingBetweenPointsBendsAndAFlatSegmentKeepsItsBend)
{
    std::vector<CurvePoint> points (3);
    // A point's bend belongs to the segment on its right, so bend 0.3 is that of the flat segment
    // and 0.5 that of the rising one. The last point has no segment.
    points[0].x = 0.0f;  points[0].y = 0.2f;  points[0].bend = 0.3f;
    points[1].x = 0.5f;  points[1].y = 0.2f;  points[1].bend = 0.5f;   // flat from 0 to 0.5
    points[2].x = 1.0f;  points[2].y = 0.9f;
    processor.curves[0].setPoints (points);
    // The points were set directly, so the path is rebuilt here instead of waiting for the view to
    // do it.
    graph->rebuildPath();

    const auto a = at (points[1]), b = at (points[2]);
    // Halfway across the second segment and three quarters of the way up it. Screen y grows
    // downwards, so b.y is smaller than a.y.
    const auto mid = juce::Point<float> ((a.x + b.x) / 2.0f, a.y + 0.75f * (b.y - a.y));
    mouse->press (mid);
    mouse->drag (mid + juce::Point<float> (0.0f, 1.0f));
    mouse->release (mid);

    auto bent = pointsOf (processor, 0);
    // The bend is the share of the segment's height at which the mouse was last dragged. One pixel
    // down from 0.75 gives slightly less than 0.75, and the release at the old place does not
    // change it.
    EXPECT_NEAR (bent[1].bend, (mid.y + 1.0f - a.y) / (b.y - a.y), 1.0e-3f);
    EXPECT_EQ (bent[0].bend, 0.3f);   // its segment was not under the mouse

    // Exactly at the middle point's x: both segments; the flat one keeps its bend.
    mouse->press ({ a.x, a.y - 20.0f });
    mouse->drag ({ a.x, a.y - 21.0f });
    mouse->release ({ a.x, a.y - 21.0f });
    bent = pointsOf (processor, 0);
    EXPECT_EQ (bent[0].bend, 0.3f);
    EXPECT_NEAR (bent[1].bend, 21.0f / (a.y - b.y), 1.0e-3f);
}

TEST_F (CurveGraphFixture, TwoViewsOfOneProcessorEachGetEveryPair)
{
    CurveGraph second (processor);
    second.setSize (400, 300);
    juce::Image scratch (juce::Image::ARGB, 400, 300, true);
    juce::Graphics g (scratch);
    // Empties whatever is waiting for either view, so that the counts below hold only the 40 new
    // pairs.
    graph->consumePairs (g);
    second.consumePairs (g);

    std::thread producer ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            processor.inputLevels->pushValue (0.1f);
            processor.outputLevels->pushValue (0.05f);
        }
    });
    producer.join();

    // The first view's read must not take pairs away from the second, so each has to get all 40.
    EXPECT_EQ (graph->consumePairs (g), 40);
    EXPECT_EQ (second.consumePairs (g), 40);
}

//==============================================================================
TEST (VorlaneBandStrip, TheLowerEdgeStopsShortOfTheUpper)
{
    using Grip = VorlaneBandStrip::Grip;
    struct Case { Grip grip; float dx, dy; float lo, hi; };

    // The band starts at 0.2 to 0.6 on a strip 400 wide. Moving the lower edge by 300 would give
    // 0.2 + 0.75 = 0.95, so it stops at 0.59, 0.01 below the upper. Dragging the band 40 sideways
    // shifts both edges by 0.1, and 40 downwards moves them 0.1 apart on each side. The last two
    // cases stop at 0 and 1.
    for (const auto& c : { Case { Grip::lower, 300.0f, 0.0f, 0.59f, 0.6f }, Case { Grip::upper, -300.0f, 0.0f, 0.2f, 0.21f },
                           Case { Grip::band, 40.0f, 0.0f, 0.3f, 0.7f }, Case { Grip::band, 0.0f, 40.0f, 0.1f, 0.7f },
                           Case { Grip::lower, -400.0f, 0.0f, 0.0f, 0.6f }, Case { Grip::upper, 400.0f, 0.0f, 0.2f, 1.0f } })
    {
        const auto [lo, hi] = VorlaneBandStrip::dragBand (c.grip, 0.2f, 0.6f, c.dx, c.dy, 400.0f);
        EXPECT_NEAR (lo, c.lo, 1.0e-5f);
        EXPECT_NEAR (hi, c.hi, 1.0e-5f);
    }
}

//==============================================================================
namespace
{
    struct VorlaneUIFixture : ::testing::Test
    {
        ~VorlaneUIFixture() override
        {
            close();
        }

        // Builds the panel on demand, so a test can set up the processor first. It returns once
        // the panel's pending update has run, and the reference is valid until close().
        VorlaneUI& open()
        {
            panel.reset (processor.createProcessorUI());
            auto* ui = dynamic_cast<VorlaneUI*> (panel.get());
            mouse = std::make_unique<MouseDriver> (*panel, juce::Point<int> { 0, 0 }, juce::Point<int> { 705, 455 });
            runMessageLoopUntil ([ui] { return ! ui->isUpdatePending(); }, 3000);
            return *ui;
        }

        void close()
        {
            // The mouse driver goes first, because it was built on the panel.
            mouse.reset();
            panel.reset();
        }

        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        VorlaneAP processor;
        std::unique_ptr<juce::Component> panel;
        std::unique_ptr<MouseDriver> mouse;
    };
}

TEST_F (VorlaneUIFixture, OpensWithTheCurveOverTheHistorysLevelArea)
{
    auto& ui = open();
    EXPECT_EQ (ui.getWidth(), 700);
    EXPECT_EQ (ui.getHeight(), 450);
    EXPECT_FALSE (ui.isCompactLayout());
    // The curve view has to cover exactly the part of the history between 0 and -60 dB, so that a
    // level lies at the same height in both.
    EXPECT_EQ (ui.curveGraph.getY(), ui.historyGraph.getY() + (int) ui.historyGraph.levelToY (0.0f));
    EXPECT_EQ (ui.curveGraph.getBottom(), ui.historyGraph.getY() + (int) ui.historyGraph.levelToY (-60.0f));
    EXPECT_EQ (ui.morph.getBounds(), juce::Rectangle<int> (226, 371, 120, 75));
    EXPECT_EQ (ui.controls.getBounds(), juce::Rectangle<int> (354, 371, 200, 75));

    ui.setSize (600, 380);
    EXPECT_TRUE (ui.isCompactLayout());
    // In the compact layout the history starts 17 pixels outside the panel and is wider by the
    // same amount, so its right edge still lies at 600.
    EXPECT_EQ (ui.historyGraph.getBounds(), juce::Rectangle<int> (-17, 0, 617, 380));
    EXPECT_EQ (ui.curveGraph.getBounds(), juce::Rectangle<int> (0, (int) ui.historyGraph.levelToY (0.0f), 600,
                                                                380 - (int) ui.historyGraph.levelToY (0.0f)));
}

TEST_F (VorlaneUIFixture, SwitchingMorphOffShowsAndSoundsBankA)
{
    auto& ui = open();
    // The switch's bounds are relative to the morph section, so the section's position is added to
    // get a point in the panel.
    const auto morphAt = ui.morph.getPosition().toFloat();
    mouse->click (ui.morph.enableSwitch.getBounds().getCentre().toFloat() + morphAt);
    ASSERT_TRUE (processor.isMorphEnabled());
    EXPECT_TRUE (processor.params[VorlaneAP::morphIndex]->isTouched());

    mouse->click (ui.morph.bButton.getBounds().getCentre().toFloat() + ui.morph.getPosition().toFloat());
    EXPECT_TRUE (processor.isBankBEdited());
    // The buttons change the processor at once, but the curve view takes over the bank later,
    // while the message loop runs.
    runMessageLoopUntil ([&] { return ui.curveGraph.getBank() == 1; }, 3000);
    EXPECT_EQ (ui.curveGraph.getBank(), 1);

    mouse->click (ui.morph.enableSwitch.getBounds().getCentre().toFloat() + ui.morph.getPosition().toFloat());
    // Bank B is being edited at this point, so switching morph off must also move the editing back
    // to A and disable the B button. Otherwise the curve shown would not be the one heard.
    EXPECT_FALSE (processor.isMorphEnabled());
    EXPECT_FALSE (processor.params[VorlaneAP::morphIndex]->isTouched());
    EXPECT_FALSE (processor.isBankBEdited());
    EXPECT_TRUE (ui.morph.aButton.getToggleState());
    EXPECT_FALSE (ui.morph.bButton.isEnabled());
    runMessageLoopUntil ([&] { return ui.curveGraph.getBank() == 0; }, 3000);
    EXPECT_EQ (ui.curveGraph.getBank(), 0);
}

TEST_F (VorlaneUIFixture, BandDragsAreGesturesAndAutoMakeupDisablesPostGain)
{
    auto& ui = open();
    auto* lo = processor.params[VorlaneAP::loCrossoverIndex];
    auto* hi = processor.params[VorlaneAP::hiCrossoverIndex];
    const auto w = (float) ui.fftBand.getWidth();

    mouse->press ({ 2.0f, 15.0f });   // the lower edge, at 0
    // Dragged 50 pixels past the strip's right end, so the lower edge has to stop 0.01 below the
    // upper one. The gesture stays open until the release.
    mouse->drag ({ w + 50.0f, 15.0f });
    EXPECT_TRUE (lo->isInGesture());
    EXPECT_NEAR (lo->getNormalisedValue(), hi->getNormalisedValue() - 0.01f, 1.0e-4f);
    mouse->release ({ w + 50.0f, 15.0f });
    EXPECT_FALSE (lo->isInGesture());

    EXPECT_TRUE (ui.outputMeter.getSlider()->isEnabled());
    processor.params[VorlaneAP::autoMakeupIndex]->setNormalisedValue (1.0f, false, 0.0f);
    // Called directly, so the check does not depend on when the panel would next update itself.
    ui.update();
    EXPECT_FALSE (ui.outputMeter.getSlider()->isEnabled());

    mouse->click (ui.bandOnlyButton.getBounds().getCentre().toFloat());
    EXPECT_TRUE (processor.bandOnly.load());
}

TEST_F (VorlaneUIFixture, TheHistoryScalesAndLimits)
{
    auto& ui = open();
    auto& history = ui.historyGraph;
    const auto h = (float) history.getHeight();
    // The level area starts 10 pixels below the separator and ends 10 above the bottom.
    EXPECT_NEAR (history.levelToY (0.0f), h * history.getSeparator() + 10.0f, 1.0e-3f);
    EXPECT_NEAR (history.levelToY (-60.0f), h - 10.0f, 1.0e-3f);
    // No gain change lies in the middle of the upper area, which starts at y = 4 and is 20 pixels
    // shorter than the part above the separator. A gain as large as 90 dB stays at the top, y = 4.
    EXPECT_NEAR (history.gainToY (0.0f), 4.0f + 0.5f * (h * history.getSeparator() - 20.0f), 1.0e-3f);
    EXPECT_NEAR (history.gainToY (90.0f), 4.0f, 1.0e-3f);
    EXPECT_EQ (LevelHistoryGraph::ZoomButton::rateForDrag (600.0f, 50.0f, 100.0f, 0.0f), 2000.0f);
    EXPECT_EQ (LevelHistoryGraph::ZoomButton::rateForDrag (600.0f, 50.0f, 0.0f, 100.0f), 20.0f);
}

TEST_F (VorlaneUIFixture, Snapshots)
{
    auto& ui = open();
    // Moves both band edges inwards, so the pictures show a band that is not the full width.
    processor.params[VorlaneAP::loCrossoverIndex]->setNormalisedValue (0.25f, false, 0.0f);
    processor.params[VorlaneAP::hiCrossoverIndex]->setNormalisedValue (0.7f, false, 0.0f);

    // 30 rounds of 12 values, with t running on from 0 to 359, so the history is one unbroken
    // curve. It is taken in after each round, not all at once.
    for (int k = 0; k < 30; ++k)
    {
        std::thread producer ([&]
        {
            for (int i = 0; i < 12; ++i)
            {
                const auto t = (float) (k * 12 + i);
                const auto in = -30.0f + 18.0f * std::sin (t * 0.03f);
                // The input swings between -48 and -12 dB. Below -40 dB it is raised by 20 dB, and
                // above that each further dB adds only 0.4: -48 becomes -28 and -12 becomes -20 +
                // 28 * 0.4 = -8.8. Both branches give -20 at -40 dB, so the curve has no jump.
                const auto out = in > -40.0f ? -20.0f + (in + 40.0f) * 0.4f : in + 20.0f;
                processor.inputHistory->pushValue (in);
                processor.outputHistory->pushValue (out);
                processor.gainHistory->pushValue (out - in);
                // The histories take decibels, while the level pairs are linear gains, so the same
                // values are converted here.
                processor.inputLevels->pushValue (juce::Decibels::decibelsToGain (in));
                processor.outputLevels->pushValue (juce::Decibels::decibelsToGain (out));
            }
        });
        // Joined before the history is read, so each round is complete when updateHistory() takes
        // it in.
        producer.join();
        ui.historyGraph.updateHistory();
    }

    EXPECT_TRUE (saveComponentSnapshot (ui, getSnapshotFolder().getChildFile ("VorlaneUI.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (ui, getSnapshotFolder().getChildFile ("VorlaneUI@2x.png"), 2.0f));
    // The size at which the panel changes to its compact layout in the opening test.
    ui.setSize (600, 380);
    EXPECT_TRUE (saveComponentSnapshot (ui, getSnapshotFolder().getChildFile ("VorlaneUI-compact.png"), 1.0f));
}

TEST_F (VorlaneUIFixture, AStoppedTransportWithFadedTrailsRepaintsNothing)
{
    auto& ui = open();
    // Declared after the panel is open, and it goes out of scope before the fixture closes the
    // panel.
    ScopedTransport stopped (false);
    EXPECT_EQ (countRepaintsAfterFrames (ui, 80, 40), 0);
}
