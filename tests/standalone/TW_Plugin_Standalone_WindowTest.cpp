#include "framework/processor/InternalPlugin.h"
#include "gui/ScopedStyleSheet.h"
#include "standalone/TW_Plugin_Standalone_Window.h"
#include "support/ComponentSnapshot.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

TEST (TW_Plugin_Standalone_Window, SmallEditorsAreCentredAsIfAtLeast500By200)
{
    struct Case { juce::Point<int> editor, centring; };

    for (const auto c : { Case { { 300, 150 }, { 500, 200 } }, Case { { 900, 600 }, { 900, 600 } }, Case { { 400, 700 }, { 500, 700 } } })
        EXPECT_EQ (TW_Plugin_Standalone_Window::getCentringSize (c.editor), c.centring);
}

TEST (TW_Plugin_Standalone_Window, AWindowLargerThanTheDisplayKeepsItsTitleBarOnScreen)
{
    struct Case { juce::Rectangle<int> window; juce::Point<int> expected; };
    const juce::Rectangle<int> area (0, 0, 960, 540);

    for (const auto& c : { Case { { 100, 50, 600, 400 }, { 100, 50 } },     // fits: where it was centred
                           Case { { -67, -128, 1094, 796 }, { 0, 0 } },    // larger: from the corner
                           Case { { 200, -10, 500, 560 }, { 200, 0 } } })
        EXPECT_EQ (TW_Plugin_Standalone_Window::getReachablePosition (c.window, area), c.expected) << c.window.toString();
}

TEST (TW_Plugin_Standalone_Window, ShowsTheEditorAndBorderDragsKeepItsProportions)
{
    ScopedStyleSheet sheet;
    std::unique_ptr<InternalPlugin> processor (InternalPlugin::createProcessorOfType (43));
    auto* editor = processor->createEditor();
    ASSERT_NE (editor, nullptr);
    const auto natural = editor->getBounds();

    {
        TW_Plugin_Standalone_Window window ("Morvel", editor);
        window.setVisible (true);
        runMessageLoopUntil ([&] { return window.isShowing(); }, 3000);

        EXPECT_EQ (window.getName(), "Morvel");
        EXPECT_EQ (window.getContentComponent(), editor);
        EXPECT_EQ (window.getTitleBarHeight(), 20);
        EXPECT_EQ (editor->getBounds().getWidth(), natural.getWidth());

        // A drag of the right border by 300 pixels: the editor scales with its aspect kept.
        auto bounds = window.getBounds().withWidth (window.getWidth() + 300);
        window.getConstrainer()->checkBounds (bounds, window.getBounds(), {}, false, false, false, true);
        window.setBounds (bounds);

        const auto* layoutEditor = editor;
        const auto aspect = (double) natural.getWidth() / (double) natural.getHeight();
        EXPECT_EQ (layoutEditor->getWidth(), natural.getWidth() + 300);
        EXPECT_NEAR ((double) layoutEditor->getWidth() / (double) layoutEditor->getHeight(), aspect, 0.02);

        EXPECT_TRUE (saveComponentSnapshot (window, getSnapshotFolder().getChildFile ("StandaloneWindow.png"), 1.0f));
        EXPECT_TRUE (saveComponentSnapshot (window, getSnapshotFolder().getChildFile ("StandaloneWindow@2x.png"), 2.0f));
    }
}
