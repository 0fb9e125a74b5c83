// The synthesiser's filter graph in the standalone window follows what the user changes: a filter
// type chosen from its menu with real clicks (through the X server) changes the picture on the
// screen, and the new picture has the type's shape; a click on the graph moves the cutoff and the
// picture with it.

#include "effects/processors/eq/FlowFilterProcessor.h"
#include "gui/RunningSynthEditor.h"
#include "gui/editor/AP_Editor.h"
#include "gui/graphs/FilterGraph.h"
#include "gui/synth/MorvelUI.h"
#include "support/ComponentSnapshot.h"
#include "support/FakeInput.h"
#include "support/X11Screen.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    constexpr int synthFilterGraphWaitMs = 30000;

    /** The picture of an area of the program's window on the screen. */
    juce::Image screenPictureOf (X11Screen& screen, juce::Component& window, juce::Component& area)
    {
        const auto shot = screen.captureWindow ("Morvel", getpid());

        if (! shot.isValid())
            return {};

        return shot.getClippedImage (window.getLocalArea (&area, area.getLocalBounds()));
    }

    bool picturesDiffer (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return true;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;

        return false;
    }

    /** How far a column of a picture differs from the same column of another, summed over its
        pixels (the area a curve's fill covers in one and not the other).
    */
    double columnDifference (const juce::Image& a, const juce::Image& b, int x)
    {
        double sum = 0.0;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getBrightness() - q.getBrightness()) + std::abs (p.getFloatAlpha() - q.getFloatAlpha());
        }

        return sum;
    }

    /** Clicks an item of the pop-up menu now on the screen, by its index among the menu's items. */
    bool clickShownMenuItem (FakeInput& x, int index)
    {
        if (! runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, synthFilterGraphWaitMs))
            return false;

        runMessageLoopFor (300);   // a menu takes no click in its first moments
        auto* menu = juce::Component::getCurrentlyModalComponent();

        if (menu == nullptr || index >= menu->getNumChildComponents())
            return false;

        x.click (menu->getChildComponent (index)->getScreenBounds().getCentre());
        return true;
    }

    int modeItemIndex (juce::ComboBox& box, int id)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemId (i) == id)
                return i;

        return -1;
    }
}

TEST (SynthFilterGraph, ATypeChosenWithTheMouseRedrawsTheGraphInTheTypesShape)
{
    FakeInput x;
    X11Screen screen;

    if (! x.isOpen() || ! screen.isOpen())
        GTEST_SKIP() << "needs a display with the test extension: the test command runs the suite under Xvfb";

    RunningSynthEditor running (false);
    auto& editor = dynamic_cast<AP_Editor&> (running.getEditor());
    auto* panel = dynamic_cast<MorvelUI*> (editor.getProcessorPanel());
    ASSERT_NE (panel, nullptr);
    running.window->setTopLeftPosition (0, 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return running.window->getScreenPosition() == juce::Point<int>(); }, synthFilterGraphWaitMs));
    x.focus ((juce::uint64) (juce::pointer_sized_uint) running.window->getPeer()->getNativeHandle());

    // The filter section takes the middle column while the browser is closed.
    if (auto& browse = panel->getPanelButton (MorvelUI::browseButton); browse.getToggleState())
    {
        runMessageLoopFor (300);
        x.click (browse.getScreenBounds().getCentre());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! browse.getToggleState() && ! panel->isAnimating(); }, synthFilterGraphWaitMs));
    }

    auto& graph = panel->getFilterGraph();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.isShowing() && graph.modeSelector.isShowing(); }, synthFilterGraphWaitMs))
        << "the filter section shows its graph and type selector";

    // A low-pass to start from, at a middle cutoff with some resonance, settled on the screen.
    auto& synth = *running.synth;
    synth.setFilterModeForAllVoices (FilterModes::lowPass);
    synth.syncDisplayFilter (synth.getDisplayVoice());
    panel->refreshFromProcessor();
    synth.params[MorvelAP::filterFreqIndex]->setNormalisedValue (0.5f, false, 0.0f);
    synth.params[MorvelAP::filterResIndex]->setNormalisedValue (0.6f, false, 0.0f);

    // The graph's picture on the screen once it stops changing: the graph has drawn what it
    // shows, and two pictures of the screen 400 ms apart are alike. After a change, only a
    // picture unlike the one before it counts: a loaded machine may bring the new one late.
    const auto settledPicture = [&] (const juce::Image& before)
    {
        juce::Image picture;

        runMessageLoopUntil ([&]
        {
            runMessageLoopFor (100);

            if (graph.wantsNewPicture())
                return false;

            picture = screenPictureOf (screen, *running.window, graph);
            return ! before.isValid() || picturesDiffer (before, picture);
        }, synthFilterGraphWaitMs);

        runMessageLoopUntil ([&]
        {
            runMessageLoopFor (400);
            auto next = screenPictureOf (screen, *running.window, graph);
            const auto still = ! picturesDiffer (picture, next);
            picture = next;
            return still;
        }, synthFilterGraphWaitMs);

        return picture;
    };

    const auto lowPass = settledPicture ({});
    ASSERT_TRUE (lowPass.isValid());
    ASSERT_EQ (graph.modeSelector.getSelectedId(), FilterModes::lowPass);

    // The type menu, then "HP".
    const auto highPassIndex = modeItemIndex (graph.modeSelector, FilterModes::highPass);
    ASSERT_GE (highPassIndex, 0);
    x.click (graph.modeSelector.getScreenBounds().getCentre());
    ASSERT_TRUE (clickShownMenuItem (x, highPassIndex)) << "the type menu opens";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return synth.getFilterMode() == FilterModes::highPass; }, synthFilterGraphWaitMs))
        << "the voices take the type chosen";

    const auto highPass = settledPicture (lowPass);
    ASSERT_TRUE (picturesDiffer (lowPass, highPass)) << "the graph still shows the low-pass";

    // The type's shape: a high-pass lets the top through and cuts the bottom, so the pictures
    // differ at both ends, and the response the graph draws rises from the bottom to the top.
    const auto w = highPass.getWidth();
    double low = 0.0, high = 0.0;

    for (int px = w / 20; px < w / 5; ++px)
        low += columnDifference (lowPass, highPass, px);

    for (int px = w * 4 / 5; px < w * 19 / 20; ++px)
        high += columnDifference (lowPass, highPass, px);

    EXPECT_GT (low, 1.0) << "the bottom of the range looks as before";
    EXPECT_GT (high, 1.0) << "the top of the range looks as before";

    const auto& curve = synth.getDisplayFilter().filter.responseCurve;
    ASSERT_GT (curve.size(), 10u);
    EXPECT_GT (-curve[curve.size() * 9 / 10], -curve[curve.size() / 10] + 12.0) << "the curve drawn is a high-pass";

    for (const auto scale : { 1.0f, 2.0f })
        EXPECT_TRUE (saveComponentSnapshot (panel->getFilterContainer(), getSnapshotFolder().getChildFile ("SynthFilterGraphHighPass@" + juce::String ((int) scale) + "x.png"), scale));

    // And back to "LP" the same way: the picture is the low-pass's again.
    x.click (graph.modeSelector.getScreenBounds().getCentre());
    ASSERT_TRUE (clickShownMenuItem (x, modeItemIndex (graph.modeSelector, FilterModes::lowPass)));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return synth.getFilterMode() == FilterModes::lowPass; }, synthFilterGraphWaitMs));
    const auto lowPassAgain = settledPicture (highPass);
    EXPECT_TRUE (picturesDiffer (highPass, lowPassAgain)) << "the graph still shows the high-pass";

    // A click on the graph moves the cutoff (and the handle) to the pointer: the picture follows.
    auto& cutoff = *synth.params[MorvelAP::filterFreqIndex];
    const auto cutoffBefore = cutoff.getValue();
    const auto graphBounds = graph.getScreenBounds();
    x.click ({ graphBounds.getX() + graphBounds.getWidth() / 5, graphBounds.getCentreY() });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return std::abs (cutoff.getValue() - cutoffBefore) > 0.1f; }, synthFilterGraphWaitMs))
        << "the click moves the cutoff";
    EXPECT_TRUE (picturesDiffer (lowPassAgain, settledPicture (lowPassAgain))) << "the graph ignores the new cutoff";
}

