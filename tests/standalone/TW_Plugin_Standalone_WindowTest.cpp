#include "framework/processor/InternalPlugin.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/editor/AP_Editor.h"
#include "standalone/TW_Plugin_Standalone_Window.h"
#include "support/ComponentSnapshot.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    /** An effect's editor at its natural size, made to be shown in a standalone window: a test
        hands it to its window with takeEditor (the window owns it from then on) and goes on
        reaching it through editor.
    */
    struct StandaloneWindowFixture : ::testing::Test
    {
        juce::AudioProcessorEditor* takeEditor()        { return ownedEditor.release(); }

        ScopedStyleSheet sheet;
        std::unique_ptr<InternalPlugin> processor { InternalPlugin::createProcessorOfType (43) };
        std::unique_ptr<juce::AudioProcessorEditor> ownedEditor { processor->createEditor() };
        juce::AudioProcessorEditor* const editor = ownedEditor.get();
        const juce::Rectangle<int> natural = editor != nullptr ? editor->getBounds() : juce::Rectangle<int>();
    };
}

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

TEST_F (StandaloneWindowFixture, ShowsTheEditorAndBorderDragsKeepItsProportions)
{
    ASSERT_NE (editor, nullptr);

    {
        TW_Plugin_Standalone_Window window ("Morvel", takeEditor());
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

TEST_F (StandaloneWindowFixture, ARepaintInsideTheEditorFillsNoBackgroundUnderIt)
{
    /** Notes whether the window's own fill reached an area (window coordinates). */
    struct Window : public TW_Plugin_Standalone_Window
    {
        using TW_Plugin_Standalone_Window::TW_Plugin_Standalone_Window;

        void paint (juce::Graphics& g) override
        {
            TW_Plugin_Standalone_Window::paint (g);
            filledUnder = filledUnder || g.clipRegionIntersects (watched);
        }

        juce::Rectangle<int> watched;
        bool filledUnder = false;
    };

    /** A see-through component over the whole window that counts the window's paints. */
    struct Probe : public juce::Component
    {
        Probe()                                      { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override        { ++paints; }
        int paints = 0;
    };

    ASSERT_NE (editor, nullptr);
    Window window ("Morvel", takeEditor());
    Probe probe;
    window.Component::addAndMakeVisible (probe);
    window.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.isShowing(); }, 30000));

    // At the natural size and scaled (the editor then shows its layout through a transform).
    for (const auto scale : { 1.0f, 1.25f })
    {
        editor->setSize ((int) ((float) natural.getWidth() * scale), (int) ((float) natural.getHeight() * scale));
        SCOPED_TRACE ("editor " + editor->getBounds().toString().toStdString());
        probe.setBounds (window.getLocalBounds());
        probe.toFront (false);
        runMessageLoopFor (300);

        // Well inside the layout, as a new frame of an animated view in it repaints.
        auto* apEditor = dynamic_cast<AP_Editor*> (editor);
        ASSERT_NE (apEditor, nullptr);
        auto* layout = &apEditor->getLayout();
        const auto area = window.getLocalArea (layout, layout->getLocalBounds()).reduced (40);
        ASSERT_FALSE (area.isEmpty());

        window.watched = area;
        window.filledUnder = false;
        const auto paints = probe.paints;
        layout->repaint (layout->getLocalArea (&window, area));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return probe.paints > paints; }, 30000)) << "the window paints";

        EXPECT_FALSE (window.filledUnder) << "the window filled its background under the editor's opaque layout";
    }

    window.removeChildComponent (&probe);
}
