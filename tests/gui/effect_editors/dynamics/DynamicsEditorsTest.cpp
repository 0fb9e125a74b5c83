/*
 * These tests drive the envelope follower and the multiband compressor through the panels that
 * their processors create, checking layout, graph data and the parameter edits made with a mouse.
 * A processor is built before its panel, so the panel is destroyed first, and a failed cast stops
 * a test before the panel is used. The graph test pushes values into the follower's two queues and
 * lets the graph pull them, with no panel involved. The compressor test goes the other way, from
 * simulated mouse moves to parameter values.
 */
#include "effects/processors/dynamics/EnvFollowerProcessor.h"
#include "effects/processors/dynamics/MBandCompressorProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/dynamics/EnvFollowerUI.h"
#include "gui/effect_editors/dynamics/MBandCompressorUI.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <thread>

//==============================================================================
TEST (EnvFollowerUI, KnobsShareTheLowerHalfEvenly)
{
    ScopedStyleSheet sheet;
    EnvFollowerProcessor follower;
    std::unique_ptr<juce::Component> panel (follower.createProcessorUI());
    auto* ui = dynamic_cast<EnvFollowerUI*> (panel.get());
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->knobs.size(), 8);

    ui->setSize (500, 300);
    // Knobs get whole pixels: 500 / 8 is cut from 62.5 to 62, so eight of them end at 496 and 4
    // pixels stay free on the right.
    EXPECT_EQ (ui->graph.getBounds(), juce::Rectangle<int> (0, 0, 500, 150));
    EXPECT_EQ (ui->knobs[0]->getBounds(), juce::Rectangle<int> (0, 150, 62, 150));
    EXPECT_EQ (ui->knobs[7]->getBounds().getRight(), 496);
}

TEST (EnvFollowerUI, TheGraphFollowsWhatTheFollowerPublishes)
{
    ScopedStyleSheet sheet;
    EnvFollowerProcessor follower;
    EnvGraph graph (follower);
    graph.setSize (500, 150);

    // Taken before any value arrives, as the reference for the vertical extent that the level path
    // must keep later.
    const auto flat = graph.makeLevelPath (500.0f, 150.0f).getBounds();

    // The values come from a second thread, and the join ends it before the graph reads, so the
    // counts below are exact and do not depend on timing.
    std::thread producer ([&]
    {
        for (int i = 0; i < 50; ++i)
        {
            // The level steps from -12 to +3 halfway through, while the envelope climbs from 0 to
            // 0.98.
            follower.levelQueue->pushValue (i < 25 ? -12.0f : 3.0f);
            follower.envelopeQueue->pushValue ((float) i / 50.0f);
        }
    });
    producer.join();

    // 100 values were pushed, but the result counts level and envelope together as pairs, so it is
    // 50, as are both write positions.
    EXPECT_EQ (graph.takeNewValues(), 50);
    EXPECT_EQ (graph.getLevelWritePosition(), 50);
    EXPECT_EQ (graph.getEnvelopeWritePosition(), 50);

    // +3 dB widens the level range: the path is rescaled to stay inside its area.
    const auto bounds = graph.makeLevelPath (500.0f, 150.0f).getBounds();
    EXPECT_NEAR (bounds.getY(), flat.getY(), 0.01f);
    EXPECT_NEAR (bounds.getBottom(), flat.getBottom(), 0.01f);

    const auto envelope = graph.makeEnvelopePath (500.0f, 150.0f).getBounds();
    EXPECT_NEAR (envelope.getY(), 8.0f, 0.01f);
    EXPECT_NEAR (envelope.getHeight(), 50.0f, 0.01f);

    EXPECT_TRUE (saveComponentSnapshot (graph, getSnapshotFolder().getChildFile ("EnvGraph.png"), 1.0f));
}

//==============================================================================
TEST (MBandCompressorUI, RowsMapToBandsAndOnlyDragsSetTheThreshold)
{
    struct Case { int y; int band; };

    // A height of 120 gives rows of 40 pixels with the highest band on top: y 39 is still band 2,
    // y 40 is band 1 and y 80 is band 0. Rows outside the display clamp to the nearest band.
    for (const auto& c : { Case { -50, 2 }, Case { 0, 2 }, Case { 39, 2 }, Case { 40, 1 }, Case { 80, 0 }, Case { 119, 0 }, Case { 500, 0 } })
        EXPECT_EQ (BandedAudioLevelIndicators::bandForRow (c.y, 120), c.band) << c.y;

    ScopedStyleSheet sheet;
    MBandCompressorProcessor mb;
    std::unique_ptr<juce::Component> panel (mb.createProcessorUI());
    auto* ui = dynamic_cast<MBandCompressorUI*> (panel.get());
    ASSERT_NE (ui, nullptr);
    ui->setSize (400, 160);
    EXPECT_EQ (ui->indicators.getBounds(), juce::Rectangle<int> (50, 20, 260, 120));
    EXPECT_EQ (ui->lowerKnob.getParameter(), mb.params[4]);

    auto* hiThreshold = mb.params[MBandCompressorProcessor::controlIndex (MBandCompressorProcessor::high, MBandCompressorProcessor::threshold)];
    auto* loThreshold = mb.params[MBandCompressorProcessor::controlIndex (MBandCompressorProcessor::low, MBandCompressorProcessor::threshold)];
    const auto hiBefore = hiThreshold->getNormalisedValue();
    const auto loBefore = loThreshold->getNormalisedValue();

    MouseDriver mouse (ui->indicators);
    // A press and release without movement must leave the threshold alone, even though x 65 would
    // mean a different value in a drag.
    mouse.click ({ 65.0f, 10.0f });
    EXPECT_EQ (hiThreshold->getNormalisedValue(), hiBefore);

    mouse.press ({ 200.0f, 10.0f });
    // The value follows the pointer's absolute x, not its distance from the press: 65 of the 260
    // pixels gives 0.25, wherever the drag began.
    mouse.drag ({ 65.0f, 12.0f });
    EXPECT_TRUE (hiThreshold->isInGesture());
    mouse.release ({ 65.0f, 12.0f });
    EXPECT_FALSE (hiThreshold->isInGesture());
    EXPECT_NEAR (hiThreshold->getNormalisedValue(), 0.25f, 0.01f);
    EXPECT_NEAR (ui->indicators.barStart (MBandCompressorProcessor::high), 65.0f, 1.0f);
    EXPECT_EQ (loThreshold->getNormalisedValue(), loBefore);

    // A drag that starts in the bottom row and leaves the display still edits the low band.
    mouse.press ({ 100.0f, 110.0f });
    // The band is fixed at the press, so y 300 does not matter, and x still sets the value: 130 /
    // 260 is 0.5.
    mouse.drag ({ 130.0f, 300.0f });
    mouse.release ({ 130.0f, 300.0f });
    EXPECT_NEAR (loThreshold->getNormalisedValue(), 0.5f, 0.01f);
}

TEST (MBandCompressorUI, Snapshot)
{
    ScopedStyleSheet sheet;
    MBandCompressorProcessor mb;
    std::unique_ptr<juce::Component> panel (mb.createProcessorUI());
    mb.params[MBandCompressorProcessor::controlIndex (MBandCompressorProcessor::mid, MBandCompressorProcessor::threshold)]
        ->setNormalisedValue (0.4f, false, 0.0f);

    EXPECT_TRUE (saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile ("MBandCompressorUI.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile ("MBandCompressorUI@2x.png"), 2.0f));
}
