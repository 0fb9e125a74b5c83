// The standalone program's window around the synthesiser's editor on the display it runs on: its
// smallest size fits a 1366 x 768 laptop, and a maximised window fits the display's work area
// with the editor's proportions kept. The test command also runs these on a 1366 x 768 display.

#include "gui/RunningSynthEditor.h"
#include "gui/editor/AP_Editor.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    juce::Rectangle<int> workArea (const juce::Component& window)
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
        return display == nullptr ? juce::Rectangle<int>() : display->userArea;
    }

    double aspectOf (const juce::Component& c)
    {
        return (double) c.getWidth() / (double) c.getHeight();
    }

    AP_Editor& editorOf (RunningSynthEditor& running)
    {
        return dynamic_cast<AP_Editor&> (running.getEditor());
    }

    /** The editor's proportions at any scale: its layout with the margin below. */
    double naturalAspect (RunningSynthEditor& running)
    {
        auto& layout = editorOf (running).getLayout();
        return (double) layout.getWidth() / (double) (layout.getHeight() + AP_Editor::bottomMargin);
    }

    juce::String describe (const juce::Component& window)
    {
        return "window " + window.getBounds().toString() + " on " + workArea (window).toString();
    }

    void saveSnapshots (juce::Component& window, const juce::String& name)
    {
        const auto screen = juce::String (workArea (window).getWidth()) + "x" + juce::String (workArea (window).getHeight());
        EXPECT_TRUE (saveComponentSnapshot (window, getSnapshotFolder().getChildFile (name + "-" + screen + ".png"), 1.0f));
        EXPECT_TRUE (saveComponentSnapshot (window, getSnapshotFolder().getChildFile (name + "-" + screen + "@2x.png"), 2.0f));
    }
}

TEST (StandaloneWindowSizes, TheSmallestWindowFitsA1366By768Display)
{
    RunningSynthEditor running (false);
    auto& window = *running.window;
    const auto natural = naturalAspect (running);

    // A drag of the bottom-right corner far inwards stops at the smallest size.
    auto bounds = window.getBounds().withSize (200, 150);
    window.getConstrainer()->checkBounds (bounds, window.getBounds(), {}, false, false, true, true);
    window.setBounds (bounds);
    runMessageLoopFor (100);

    EXPECT_LE (window.getWidth(), 1366) << describe (window);
    EXPECT_LE (window.getHeight(), 768 - 48) << "room for a desktop panel; " << describe (window);
    EXPECT_NEAR (aspectOf (running.getEditor()), natural, 0.01);
    saveSnapshots (window, "StandaloneWindowSmallest");
}

TEST (StandaloneWindowSizes, AMaximisedWindowFitsTheWorkAreaWithItsProportions)
{
    RunningSynthEditor running (false);
    auto& window = *running.window;
    const auto natural = naturalAspect (running);

    window.setFullScreen (true);
    auto previous = juce::Rectangle<int>();

    // Settled: the bounds stay the same over a few turns of the message loop.
    runMessageLoopUntil ([&]
    {
        const auto now = window.getBounds();
        const auto same = now == previous;
        previous = now;
        runMessageLoopFor (50);
        return same;
    }, 10000);

    const auto area = workArea (window);
    EXPECT_TRUE (area.contains (window.getBounds())) << describe (window);
    EXPECT_NEAR (aspectOf (running.getEditor()), natural, 0.01) << describe (window);

    // It fills the work area in one direction.
    EXPECT_TRUE (window.getWidth() >= area.getWidth() - 2 || window.getHeight() >= area.getHeight() - 2) << describe (window);
    saveSnapshots (window, "StandaloneWindowMaximised");
}
