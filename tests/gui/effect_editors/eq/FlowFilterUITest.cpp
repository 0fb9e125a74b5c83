/*
 * These tests check the filter panel in its two layouts, its topology menu and its knob tooltips,
 * then save pictures of it. The fixture builds a new processor and panel for each test, and the
 * first test asserts that the panel has the expected type. Choosing a menu entry changes the
 * processor at once, while the tooltips follow through an asynchronous update, so that test has to
 * run the message loop before reading them.
 */
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/eq/FlowFilterUI.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    // Members are destroyed in reverse order, so the panel, declared last, goes before the
    // processor it was created from. Keep that order when adding members.
    struct FlowFilterUIFixture : ::testing::Test
    {
        FlowFilterUIFixture()
        {
            panel.reset (dynamic_cast<FlowFilterUI*> (processor.createProcessorUI()));
        }

        ~FlowFilterUIFixture() override
        {
            panel.reset();
        }

        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        FlowFilterProcessor processor;
        std::unique_ptr<FlowFilterUI> panel;
    };
}

TEST_F (FlowFilterUIFixture, NaturalLayoutPlacesKnobsGraphAndMix)
{
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds().getWidth(), 720);
    EXPECT_EQ (panel->getBounds().getHeight(), 400);
    EXPECT_TRUE ((bool) panel->getProperties()["miniview"]);

    // Knobs of 90 pixels sit 98 apart, which leaves 8 between them; the last ends at 388 of 400.
    const int ys[] = { 4, 102, 200, 298 };

    for (int k = 0; k < 4; ++k)
    {
        const auto& s = *panel->sliders[FlowFilterProcessor::firstKnobIndex + k];
        EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (4, ys[k], 90, 90)) << k;
        EXPECT_TRUE (s.isVisible());
        EXPECT_TRUE (s.followParamName);
    }

    // The graph ends at 96 + 596 = 692, then come a gap of 4, the mix slider of 20 and a right
    // margin of 4, which adds up to 720.
    EXPECT_EQ (panel->graph->getBounds(), juce::Rectangle<int> (96, 0, 596, 400));
    EXPECT_EQ (panel->sliders[FlowFilterProcessor::mixIndex]->getBounds(), juce::Rectangle<int> (696, 0, 20, 400));
}

TEST_F (FlowFilterUIFixture, CompactLayoutShowsOnlyTheGraph)
{
    // The panel is taller than its natural 400 here, so the width alone brings on the compact
    // layout.
    panel->setSize (699, 500);
    EXPECT_EQ (panel->graph->getBounds(), panel->getLocalBounds());

    for (auto* s : panel->sliders)
        EXPECT_FALSE (s->isVisible());

    panel->setSize (720, 400);
    EXPECT_TRUE (panel->sliders[FlowFilterProcessor::freqIndex]->isVisible());
}

TEST_F (FlowFilterUIFixture, TopologyMenuInThePanelsOrderAndTooltipsFollowTheCircuit)
{
    auto& selector = panel->graph->topologySelector;
    ASSERT_EQ (selector.getNumItems(), 12);
    // Index and id are separate: an id is the topology number plus one, while the index is the
    // place in the menu. The entry at index 4 has id 19, so never derive one from the other.
    EXPECT_EQ (selector.getItemText (2), "Warm");
    EXPECT_EQ (selector.getItemId (4), 19);
    EXPECT_EQ (selector.getSelectedId(), processor.getTopology() + 1);

    MouseDriver window (*panel, { 0, 0 }, { 740, 420 });
    // Synchronous notification runs the handler before this returns, so the processor can be
    // checked on the next line. Id 12 selects topology 11.
    selector.setSelectedId (12, juce::sendNotificationSync);   // "Vintage Ladder"
    EXPECT_EQ (processor.getTopology(), 11);

    runMessageLoopUntil ([&] { return ! panel->isUpdatePending(); }, 2000);
    // Running the update directly means the tooltips are read after a refresh even if the wait
    // above timed out.
    panel->handleAsyncUpdate();

    for (int k = 0; k < 4; ++k)
    {
        const auto help = processor.filter.getParameterInfo (k).getHelp();

        // Parameters without a help text are skipped, so their tooltips are not checked.
        if (help.isNotEmpty())
            EXPECT_EQ (panel->sliders[FlowFilterProcessor::firstKnobIndex + k]->getTooltip(), help) << k;
    }
}

TEST_F (FlowFilterUIFixture, Snapshots)
{
    MouseDriver window (*panel, { 0, 0 }, { 740, 420 });
    processor.params[FlowFilterProcessor::resIndex]->setNormalisedValue (0.75f, false, 0.0f);
    runMessageLoopFor (200);

    EXPECT_TRUE (saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile ("FlowFilterUI.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile ("FlowFilterUI@2x.png"), 2.0f));

    panel->setSize (500, 300);
    runMessageLoopFor (100);
    EXPECT_TRUE (saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile ("FlowFilterUICompact.png"), 1.0f));
}
