/*
 * Tests the filter graph's decibel scale and its handling of user input. The scale tests need no
 * window: rangeFor turns a curve and a handle height into a target range, and stepScale moves the
 * shown top towards it over repeated drawings. The fixture tests drive a real graph through its
 * selectors and the mouse, then check what reached the processor. Selector changes are sent
 * synchronously, so their effect can be checked on the next line.
 */
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/FilterGraph.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    /** A graph of a flow filter in a real window, with an editor counted as on screen. */
    struct FilterGraphFixture : ::testing::Test
    {
        FilterGraphFixture()
        {
            graph->setSize (500, 300);
            mouse = std::make_unique<MouseDriver> (*graph, juce::Point<int> { 0, 0 }, juce::Point<int> { 520, 320 });
            // Lets the window and the graph become ready before a test sends input, for at most 3
            // seconds.
            runMessageLoopUntil ([this] { return graph->isReadyToPaint(); }, 3000);
            // Called by hand so that the selectors match the processor from the start, without
            // waiting for a change message.
            graph->changeListenerCallback (nullptr);
        }

        ~FilterGraphFixture() override
        {
            // The mouse driver was made on the graph, and the graph holds a pointer to the
            // processor, so they are taken down in that order before the other members go.
            mouse.reset();
            graph.reset();
        }

        // Returns the ids in menu order, so comparing them checks the order of the modes as well
        // as which ones are offered.
        std::vector<int> modeIds() const
        {
            std::vector<int> ids;

            for (int i = 0; i < graph->modeSelector.getNumItems(); ++i)
                ids.push_back (graph->modeSelector.getItemId (i));

            return ids;
        }

        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        // Has to stay above graph, whose initialiser takes its address.
        FlowFilterProcessor processor;
        std::unique_ptr<FilterGraph> graph = std::make_unique<FilterGraph> (&processor);
        std::unique_ptr<MouseDriver> mouse;
    };

    // Runs a number of drawings with the mouse up. maxDb and hold are references because the
    // scale's state carries over from one drawing to the next, and from one call of settle to
    // another.
    void settle (float& maxDb, int& hold, FilterGraph::Range target, int drawings)
    {
        for (int i = 0; i < drawings; ++i)
            FilterGraph::stepScale (maxDb, hold, -24.0f, target, false);
    }
}

//==============================================================================
TEST (FilterGraphScale, AFlatCurveSettlesAtMinus24To28Point8)
{
    const std::vector<double> flat (200, 0.0);
    const auto target = FilterGraph::rangeFor (flat, 0.0f, true);
    // The top is 24 dB plus a tenth of the whole span as headroom: from -24 to 24 is 48, so 24 +
    // 4.8 = 28.8.
    EXPECT_FLOAT_EQ (target.top, 28.8f);
    EXPECT_FLOAT_EQ (target.bottom, -24.0f);

    auto maxDb = 24.0f;
    auto hold = 10;
    settle (maxDb, hold, target, 200);
    EXPECT_FLOAT_EQ (maxDb, 28.8f);
}

TEST (FilterGraphScale, ARaisedHandleMovesTheTopFiveDrawingsLaterByATenthOfTheGap)
{
    const std::vector<double> flat (200, 0.0);
    auto maxDb = 28.8f;
    auto hold = 10;
    const auto target = FilterGraph::rangeFor (flat, 30.0f, true);
    // The handle gets 3 dB of room, so 30 asks for 33. The span from -24 to 33 is 57, and its
    // tenth adds 5.7.
    EXPECT_NEAR (target.top, 33.0f + 5.7f, 1.0e-4f);

    // Held while the mouse is down.
    for (int i = 0; i < 20; ++i)
        FilterGraph::stepScale (maxDb, hold, -24.0f, target, true);

    EXPECT_FLOAT_EQ (maxDb, 28.8f);

    // The first five drawings after the release still leave the top alone, and the sixth is the
    // first to move it.
    settle (maxDb, hold, target, 5);
    EXPECT_FLOAT_EQ (maxDb, 28.8f);

    settle (maxDb, hold, target, 1);
    // The gap is 38.7 - 28.8 = 9.9, so the first step goes to 29.79.
    EXPECT_NEAR (maxDb, 28.8f + 0.1f * (target.top - 28.8f), 1.0e-4f);
}

TEST (FilterGraphScale, CurveGainsWidenTheRange)
{
    struct Case { double negatedGain; float handle; float top, bottom; };

    // Curve values are negated gains, so -30 raises the top to 30 and 40 lowers the bottom to -40.
    // The headroom is a tenth of the resulting span, as in 24 + 6.4 for -40 to 24. A handle at -26
    // puts the bottom at -29 with its 3 dB of room.
    for (const auto& c : { Case { -30.0, 0.0f, 30.0f + 5.4f, -24.0f }, Case { 40.0, 0.0f, 24.0f + 6.4f, -40.0f },
                           Case { 0.0, -26.0f, 24.0f + 5.3f, -29.0f } })
    {
        const auto r = FilterGraph::rangeFor ({ 0.0, c.negatedGain }, c.handle, true);
        EXPECT_NEAR (r.top, c.top, 1.0e-4f) << c.negatedGain;
        EXPECT_NEAR (r.bottom, c.bottom, 1.0e-4f) << c.negatedGain;
    }
}

//==============================================================================
TEST_F (FilterGraphFixture, CombinedCircuitsOfferTheThreeCombinedModes)
{
    graph->topologySelector.setSelectedId (15, juce::sendNotificationSync);   // "Metamorph"
    // Selector ids are one above the topology numbers, because a ComboBox uses id 0 for no
    // selection.
    EXPECT_EQ (processor.getTopology(), 14);
    EXPECT_EQ (modeIds(), (std::vector<int> { 9, 10, 11 }));
    // A switch to a circuit with other modes selects the first one in its list and passes it to
    // the filter.
    EXPECT_EQ (graph->modeSelector.getSelectedId(), 9);
    EXPECT_EQ (processor.filter.getFilterMode(), 9);

    graph->topologySelector.setSelectedId (2, juce::sendNotificationSync);    // "Analog"
    EXPECT_EQ (modeIds(), (std::vector<int> { 1, 2, 3, 4, 7, 5, 6 }));
    EXPECT_EQ (graph->modeSelector.getSelectedId(), 1);
}

TEST_F (FilterGraphFixture, AModeChoiceIsIgnoredWhenTheCircuitChangedSince)
{
    graph->topologySelector.setSelectedId (2, juce::sendNotificationSync);
    const auto modeBefore = processor.filter.getFilterMode();

    processor.setTopology (7);   // another editor switched the circuit; no message seen yet
    graph->modeSelector.setSelectedId (3, juce::sendNotificationSync);
    // Mode ids depend on the circuit, so a choice made from an outdated list must not reach the
    // filter.
    EXPECT_EQ (processor.filter.getFilterMode(), modeBefore);

    // Stands in for the change message. Afterwards the selector shows id 8 for topology 7, and the
    // same mode choice is accepted.
    graph->changeListenerCallback (nullptr);
    EXPECT_EQ (graph->topologySelector.getSelectedId(), 8);
    graph->modeSelector.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor.filter.getFilterMode(), 3);
}

TEST_F (FilterGraphFixture, GridOnlyFrom150Pixels)
{
    struct Case { int w, h; bool grid; };

    // Both sides have to reach 150: one side of 149 hides the grid however long the other is.
    for (const auto& c : { Case { 500, 300, true }, Case { 149, 300, false }, Case { 300, 149, false }, Case { 150, 150, true } })
    {
        graph->setSize (c.w, c.h);
        EXPECT_EQ (graph->isGridVisible(), c.grid) << c.w << "x" << c.h;
    }
}

TEST_F (FilterGraphFixture, ADragSetsFreqFromXAndResFromTheDbHeight)
{
    auto* freq = processor.params[FlowFilterProcessor::freqIndex];
    auto* res = processor.params[FlowFilterProcessor::resIndex];

    mouse->press ({ 100.0f, 150.0f });
    mouse->drag ({ 250.0f, 100.0f });
    // The gesture stays open from the press to the release, so the whole drag counts as one
    // change.
    EXPECT_TRUE (freq->isInGesture());
    mouse->release ({ 250.0f, 100.0f });
    EXPECT_FALSE (freq->isInGesture());

    // x = 250 is half of the 500 pixel width. The position of the press has no influence on the
    // final value.
    EXPECT_NEAR (freq->getNormalisedValue(), 0.5f, 0.01f);
    EXPECT_NEAR (res->getNormalisedValue(), graph->yToNorm (100.0f), 0.01f);

    // The mapping is the inverse of the handle's placement.
    EXPECT_NEAR (graph->normToY (graph->yToNorm (100.0f)), 100.0f, 0.01f);
}

TEST_F (FilterGraphFixture, Snapshots)
{
    processor.params[FlowFilterProcessor::freqIndex]->setNormalisedValue (0.45f, false, 0.0f);
    processor.params[FlowFilterProcessor::resIndex]->setNormalisedValue (0.7f, false, 0.0f);
    graph->setSize (500, 300);

    for (int i = 0; i < 40; ++i)
    {
        graph->drawGraph();
        runMessageLoopFor (5);
    }

    EXPECT_TRUE (saveComponentSnapshot (*graph, getSnapshotFolder().getChildFile ("FilterGraph.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*graph, getSnapshotFolder().getChildFile ("FilterGraph@2x.png"), 2.0f));
}
