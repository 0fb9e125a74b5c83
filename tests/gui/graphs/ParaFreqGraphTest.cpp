/*
 * Exercises an equaliser graph with simulated mouse input and checks the effect on the parameters
 * of a TesselEQAP. Presses grab bands, drags move them inside a gesture and double clicks add
 * them; display settings travel through the equaliser's settingsTree when one graph is destroyed
 * and another is built. The fixture puts the graph in a window, waits for it to be ready to paint
 * and draws once before a test body starts.
 */
#include "effects/processors/eq/TesselEQAP.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/ParaFreqGraph.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    struct ParaFreqGraphFixture : ::testing::Test
    {
        ParaFreqGraphFixture()
        {
            graph->setSize (600, 300);
            mouse = std::make_unique<MouseDriver> (*graph, juce::Point<int> { 0, 0 }, juce::Point<int> { 620, 320 });
            runMessageLoopUntil ([this] { return graph->isReadyToPaint(); }, 3000);
            graph->drawGraph();
        }

        ~ParaFreqGraphFixture() override
        {
            // The driver works on *graph, so it goes first, and the graph goes while eq still
            // exists. Resetting again after a test has already cleared both does nothing.
            mouse.reset();
            graph.reset();
        }

        // Knob 0 follows the horizontal position of a band's handle and knob 1 the vertical one.
        MidiParam& param (int band, int knob) { return *eq.params[TesselEQAP::parameterIndex (band, knob)]; }

        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        TesselEQAP eq;
        std::unique_ptr<ParaFreqGraph> graph = std::make_unique<ParaFreqGraph> (&eq);
        std::unique_ptr<MouseDriver> mouse;
    };
}

TEST (ParaFreqGraphScale, WidensAtOnceAndShrinksAfterThirtyDrawings)
{
    auto top = 28.8f, bottom = -24.0f;
    int hold = 30;

    ParaFreqGraph::stepRange (top, bottom, hold, 40.0f, -24.0f);
    EXPECT_EQ (top, 40.0f);

    // These 30 calls use up the hold and leave top at 40. The next one closes a tenth of the gap
    // of 11.2, giving 38.88.
    for (int i = 0; i < 30; ++i)
        ParaFreqGraph::stepRange (top, bottom, hold, 28.8f, -24.0f);

    EXPECT_EQ (top, 40.0f);
    ParaFreqGraph::stepRange (top, bottom, hold, 28.8f, -24.0f);
    EXPECT_NEAR (top, 40.0f - 0.1f * (40.0f - 28.8f), 1.0e-4f);
}

TEST_F (ParaFreqGraphFixture, APressWithin16PixelsGrabsTheBandAndJumpsIt)
{
    const auto handle = graph->getBaseHandle (1);

    struct Case { float dx; bool hits; };

    // The miss comes first because a hit moves the band and would make the stored handle position
    // stale.
    for (const auto& c : { Case { 17.0f, false }, Case { 16.0f, true } })
    {
        // Selecting band 0 first means that a hit has to change the selection to 1 to pass.
        graph->selectBand (0);
        const auto before = param (1, 0).getNormalisedValue();
        const juce::Point<float> at (handle.x + c.dx, handle.y);

        // Skip when another band happens to lie near the point.
        if (graph->findBandAt (at) != -1 && graph->findBandAt (at) != 1)
            continue;

        mouse->press (at);
        mouse->release (at);

        if (c.hits)
        {
            EXPECT_EQ (graph->getGrabbedBand(), 1);
            EXPECT_EQ (eq.selectedBand.load(), 1);
            // The band jumps to the pointer rather than keeping the 16 pixel offset of the grab.
            EXPECT_NEAR (param (1, 0).getNormalisedValue(), graph->xToNorm (at.x), 0.002f);
        }
        else
        {
            EXPECT_EQ (graph->getGrabbedBand(), -1);
            EXPECT_EQ (param (1, 0).getNormalisedValue(), before);
        }
    }
}

TEST_F (ParaFreqGraphFixture, ADragMovesTheGrabbedBandInsideAGesture)
{
    const auto handle = graph->getBaseHandle (2);
    mouse->press (handle);
    EXPECT_TRUE (param (2, 0).isInGesture());
    mouse->drag ({ 300.0f, 100.0f });
    mouse->release ({ 300.0f, 100.0f });
    EXPECT_FALSE (param (2, 0).isInGesture());
    // x = 300 is the middle of the 600 pixel width, hence 0.5.
    EXPECT_NEAR (param (2, 0).getNormalisedValue(), 0.5f, 0.002f);
    EXPECT_NEAR (param (2, 1).getNormalisedValue(), graph->yToNorm (100.0f), 0.002f);
}

TEST_F (ParaFreqGraphFixture, ARightClickSelectsWithoutMoving)
{
    const auto handle = graph->getBaseHandle (3);
    // The point is about 11.3 pixels from the handle: near enough to grab, far enough that a jump
    // would change the value.
    const juce::Point<float> at (handle.x + 8.0f, handle.y + 8.0f);
    const auto before = param (3, 0).getNormalisedValue();

    mouse->press (at, {}, true);
    mouse->release (at);

    EXPECT_EQ (graph->getGrabbedBand(), 3);
    EXPECT_EQ (param (3, 0).getNormalisedValue(), before);
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (ParaFreqGraphFixture, ADoubleClickInEmptySpaceAddsTheLowestUnusedBand)
{
    // Bands 0 to 3 being in use is a precondition: it makes 4 the lowest unused index.
    for (int b = 0; b < 4; ++b)
        ASSERT_TRUE (eq.bands[(size_t) b].filter->bandSet.load());

    ASSERT_FALSE (eq.bands[4].filter->bandSet.load());
    const juce::Point<float> at (450.0f, 40.0f);
    ASSERT_EQ (graph->findBandAt (at), -1);

    mouse->doubleClick (at);

    EXPECT_TRUE (eq.bands[4].filter->bandSet.load());
    EXPECT_TRUE (eq.bands[4].filter->bandEnabled.load());
    EXPECT_EQ (graph->getGrabbedBand(), 4);
    EXPECT_NEAR (param (4, 0).getNormalisedValue(), graph->xToNorm (at.x), 0.002f);
}

TEST_F (ParaFreqGraphFixture, SpectrumSettingsRoundTrip)
{
    EXPECT_EQ (graph->options.type, 1);
    EXPECT_EQ (graph->options.colour, 2);
    EXPECT_EQ (graph->options.length, 1);
    // Takes the expected size from a second processor set to 100 ms, instead of fixing a number of
    // points here.
    FFTProcessor reference;
    reference.setFFTSizeMs (100.0f, 1);
    EXPECT_EQ (eq.outputTap.getFFTSize(), reference.getFFTSize());

    graph->options.type = 2;
    graph->options.colour = 0;
    graph->options.length = 2;
    // Destroying the graph writes its options to settingsTree, so the tree can only be checked
    // after this.
    mouse.reset();
    graph.reset();

    EXPECT_EQ ((int) eq.settingsTree["fft_display"], 2);
    EXPECT_EQ ((int) eq.settingsTree["fft_color"], 0);
    EXPECT_EQ ((int) eq.settingsTree["fft_length"], 2);

    ParaFreqGraph again (&eq);
    EXPECT_EQ (again.options.type, 2);
    EXPECT_EQ (again.options.length, 2);
}

TEST_F (ParaFreqGraphFixture, BandMenusRouteEveryItemToItsOwnParameter)
{
    graph->selectBand (1);
    const auto menu = graph->buildBandMenu();
    ASSERT_EQ (menu.getNumItems(), 2);

    // Find the Y parameter's "semis" pitch item (if pitch quantisation is offered) or its invert item
    // and run it: only the Y parameter changes.
    const auto xInverted = param (1, 0).isOrientationInverted();
    const auto yInverted = param (1, 1).isOrientationInverted();
    int submenu = 0;

    // The increment sits in the loop header so that continue still counts the entry; index 1 is
    // the Y parameter's submenu.
    for (juce::PopupMenu::MenuItemIterator top (menu); top.next(); ++submenu)
    {
        if (submenu != 1)
            continue;

        for (juce::PopupMenu::MenuItemIterator it (*top.getItem().subMenu, true); it.next();)
            if (it.getItem().itemID == 12 && it.getItem().action != nullptr)
                it.getItem().action();
    }

    EXPECT_EQ (param (1, 0).isOrientationInverted(), xInverted);
    // Comparing with the value read beforehand works whichever orientation the parameter started
    // in.
    EXPECT_NE (param (1, 1).isOrientationInverted(), yInverted);
}

TEST_F (ParaFreqGraphFixture, WithNoAudioRunningTheGraphSettlesAndThenDrawsOnlyForAChange)
{
    // No block ever runs here, as in a host that has not started its audio or has stopped it: the
    // bands not in use keep whatever change they last announced, and the graph must not take that
    // for a picture due at every refresh.
    const auto settled = [this] { return ! graph->wantsNewPicture(); };

    ASSERT_TRUE (runMessageLoopUntil (settled, scaledForSanitizers (10000)))
        << "an idle graph still asks for a picture at every refresh";

    // wantsNewPicture is asked before the message loop runs again, so the change must register at
    // once.
    param (0, 0).setNormalisedValue (0.25f, true, 0.0f);
    EXPECT_TRUE (graph->wantsNewPicture());
    EXPECT_TRUE (runMessageLoopUntil (settled, scaledForSanitizers (10000)));
}
