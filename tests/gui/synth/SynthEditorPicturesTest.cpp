// What the synthesiser's window shows over its scope, as the standalone program runs it: the
// panels and the editor's overlay that the scope lays over its frames in the window's paint must
// look as they do when each blends itself over the frame (the way every other picture of the
// editor, a snapshot, paints them), and a panel that changes must show at once.

#include "dsp/WavetableManager.h"
#include "framework/state/MySharedData.h"
#include "gui/PictureDifferencePlaces.h"
#include "gui/RunningSynthEditor.h"
#include "gui/editor/AP_Editor.h"
#include "gui/synth/MorvelUI.h"
#include "gui/synth/SynthOscScope.h"
#include "support/ComponentSnapshot.h"
#include "support/FakeInput.h"
#include "support/PictureDifference.h"
#include "support/WindowPictures.h"
#include "support/X11Screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace SynthEditorPicturesTestHelpers
{
    constexpr int generousMs = scaledForSanitizers (30000);

    /** Pixels of an area in which two pictures differ by more than a few steps of any channel:
        what the eye could tell apart.
    */
    int countVisiblyDifferent (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const auto worst = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                               std::abs (p.getBlue() - q.getBlue()));
                count += worst > 4 ? 1 : 0;
            }
        }

        return count;
    }

    /** The scope stops drawing frames while this lives: the one shown stays. */
    struct FrozenScope
    {
        FrozenScope()   { MySharedData::getInstance()->noGraphPainting = true; }
        ~FrozenScope()  { MySharedData::getInstance()->noGraphPainting = false; }
    };

    /** The window's picture on the screen once everything asked of it is painted. */
    juce::Image paintAndCapture (RunningSynthEditor& running, X11Screen& screen)
    {
        auto& peer = *running.window->getPeer();
        EXPECT_TRUE (paintPendingRepaintsNow (peer));
        EXPECT_TRUE (waitUntilPicturesShown (peer));
        return screen.captureWindow ("Morvel", getpid()).convertedToFormat (juce::Image::ARGB);
    }

    /** The window painted into a picture of its own (no window's renderer: every panel and the
        overlay blend themselves over the scope).
    */
    juce::Image snapshotOf (RunningSynthEditor& running)
    {
        return running.window->createComponentSnapshot (running.window->getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    }

    /** The window's kept layers with how many times each was painted, to tell which of them a
        later paint brought up to date.
    */
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, int>> keptLayerPaintings (juce::Component& window)
    {
        std::vector<std::pair<juce::Component::SafePointer<juce::Component>, int>> paintings;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            if (auto* layer = KeptLayer::of (c))
                paintings.emplace_back (&c, layer->getNumPaintings());

            for (auto* child : c.getChildren())
                visit (*child);
        };
        visit (window);
        return paintings;
    }

    /** The kept layers painted since their paintings were noted, for messages. */
    std::string layersPaintedSince (const std::vector<std::pair<juce::Component::SafePointer<juce::Component>, int>>& paintings,
                                    const juce::Component& window)
    {
        std::string painted;

        for (const auto& [component, count] : paintings)
            if (auto* layer = component != nullptr ? KeptLayer::of (*component) : nullptr; layer != nullptr && layer->getNumPaintings() != count)
                painted += (painted.empty() ? "" : "; ") + PictureDifferencePlaces::describeComponent (*component, window)
                         + " (pixels " + layer->getLastPaintedPixels().toString().toStdString() + ")";

        return painted.empty() ? "none" : painted;
    }

    /** The program's other windows over the window, for messages (empty: none). */
    std::string describeWindowsOver (RunningSynthEditor& running)
    {
        std::string names;

        for (const auto* other : PictureDifferencePlaces::windowsOver (*running.window))
            names += (names.empty() ? "" : ", ") + PictureDifferencePlaces::describeComponent (*other, *running.window);

        return names;
    }

    /** Moves the pointer to where no test window opens (FakeInput::moveOffTheWindows): an earlier
        test on this display may have left it anywhere, and resting over the window (or a window
        growing under it) it hovers a control, whose tooltip then lies over the window on the
        screen. A window larger than the display still covers that place: showStillTrail waits
        for the tip to go.
    */
    void moveThePointerOffTheWindow()
    {
        if (FakeInput input; input.isOpen())
            input.moveOffTheWindows();
    }

    /** Holds a note until the scope shows a trail, then freezes the scope and lets the note and
        everything it moves (meters, graphs) come to rest: the window then paints nothing, and no
        other window of the program (a tooltip) lies over it on the screen.
    */
    ::testing::AssertionResult showStillTrail (RunningSynthEditor& running, SynthOscScope& scope, std::unique_ptr<FrozenScope>& frozen)
    {
        if (! runMessageLoopUntil ([] { return ! WavetableManager::getInstance()->hasWorkPending(); }, generousMs))
            return ::testing::AssertionFailure() << "the wave tables are not made";

        const auto drawn = scope.getFramesDrawn();

        if (! running.playNote (57, true) || ! runMessageLoopUntil ([&] { return scope.getFramesDrawn() > drawn + 10; }, generousMs))
            return ::testing::AssertionFailure() << "the scope draws no trail";

        frozen = std::make_unique<FrozenScope>();

        if (! running.playNote (57, false))
            return ::testing::AssertionFailure() << "the note does not end";

        std::string over;
        const auto still = runMessageLoopUntil ([&]
        {
            running.probe.clear();
            const auto before = scope.getFramesDrawn();
            runMessageLoopFor (700);
            over = describeWindowsOver (running);
            return running.probe.areas.empty() && scope.getFramesDrawn() == before && ! running.synth->getNoteSnapshot().hasDisplayNote
                && over.empty();
        }, generousMs);

        if (! over.empty())
            return ::testing::AssertionFailure() << "other windows stay over the window: " << over;

        return still ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the window keeps painting";
    }
}

TEST (SynthEditorPictures, ThePanelsAndOverlayTheScopeLaysLookAsBlendingThemDoes)
{
    using namespace SynthEditorPicturesTestHelpers;
    X11Screen screen;

    if (! screen.isOpen())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    moveThePointerOffTheWindow();
    RunningSynthEditor running;
    auto* scope = running.findScope();
    ASSERT_NE (scope, nullptr);
    running.window->setTopLeftPosition (0, 0);

    // At the natural size and under the editor's scales (twice the natural size: what the
    // display takes of it).
    const auto natural = running.getEditor().getWidth();

    for (const auto width : { natural, natural * 5 / 4, natural * 2 })
    {
        running.setEditorSize (width, width * running.getEditor().getHeight() / running.getEditor().getWidth());
        SCOPED_TRACE ("window " + running.window->getBounds().toString().toStdString());

        std::unique_ptr<FrozenScope> frozen;
        ASSERT_TRUE (showStillTrail (running, *scope, frozen));

        const auto pixelsBefore = scope->getLayerStack().getPixelsRepainted();
        running.window->repaint();
        const auto shown = paintAndCapture (running, screen);
        ASSERT_TRUE (scope->getLayerStack().hasLayers()) << "the scope lays the panels over it";

        // What the display shows of the window (a window taller than the display is cut off).
        const auto paintingsShown = keptLayerPaintings (*running.window);
        const auto framesShown = scope->getFramesComposed();
        auto blended = snapshotOf (running);
        ASSERT_TRUE (blended.getBounds().contains (shown.getBounds()));
        blended = blended.getClippedImage (shown.getBounds()).createCopy();

        const auto scopeArea = running.window->getLocalArea (scope, scope->getLocalBounds()).getIntersection (shown.getBounds());
        const auto name = "synth-window-laid-" + juce::String (width);

        for (const auto& [suffix, picture] : { std::pair<const char*, juce::Image> { "-screen.png", shown }, { "-blended.png", blended } })
        {
            const auto file = getSnapshotFolder().getChildFile (name + suffix);
            file.deleteFile();
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out));
        }

        // Where the pictures differ, and what the snapshot painted that the screen's paint did not.
        const auto whereTheyDiffer = [&] (juce::Rectangle<int> area)
        {
            return PictureDifferencePlaces::describe (*running.window, shown, blended, area, 4, &running.probe)
                 + "\nlayers the snapshot painted again: " + layersPaintedSince (paintingsShown, *running.window)
                 + "\nnew frames of the scope the snapshot showed: " + std::to_string (scope->getFramesComposed() - framesShown);
        };

        // Only the pixels the scope's edge crosses in part may differ visibly (they are blended
        // once, not twice, over what lies under the scope).
        const auto edgePixels = 2 * (scopeArea.getWidth() + scopeArea.getHeight());
        EXPECT_LE (countVisiblyDifferent (shown, blended, shown.getBounds()), edgePixels)
            << "largest difference " << largestPictureDifference (shown, blended) << "\n" << whereTheyDiffer (shown.getBounds());
        EXPECT_LE (largestPictureDifference (shown.getClippedImage (scopeArea.reduced (2)), blended.getClippedImage (scopeArea.reduced (2))), 4)
            << whereTheyDiffer (scopeArea.reduced (2));

        // The whole repaint brought nothing new to lay: the kept stack was used as it was.
        EXPECT_EQ (scope->getLayerStack().getPixelsRepainted(), pixelsBefore);

        // A repaint of part of the scope (under a panel, in the open, at its edge, a band across
        // it) shows what the whole one showed there: the frame brought up to the screen's pixels
        // from any row and column on.
        const auto w = scopeArea.getWidth(), h = scopeArea.getHeight();
        const juce::Rectangle<int> parts[] = { { scopeArea.getX() + w / 3 + 1, scopeArea.getY() + h / 4 + 3, 37, 23 },
                                               { scopeArea.getX(), scopeArea.getY() + h / 2 + 1, w, 5 },
                                               { scopeArea.getRight() - 19, scopeArea.getBottom() - 13, 19, 13 },
                                               { scopeArea.getX() + 7, scopeArea.getY() + 5, w / 5, h / 6 } };

        for (const auto& part : parts)
        {
            SCOPED_TRACE ("repainting " + part.toString().toStdString());
            running.window->repaint (part);
            const auto again = paintAndCapture (running, screen);
            // (A few anti-aliased edges of the panels come out a step apart under another clip.)
            EXPECT_LE (largestPictureDifference (again, shown), 1) << countDifferingPixels (again, shown) << " pixels differ";
        }

        frozen = nullptr;
    }
}

TEST (SynthEditorPictures, AButtonClickedOverTheScopeShowsInTheNextPaint)
{
    using namespace SynthEditorPicturesTestHelpers;
    X11Screen screen;
    FakeInput input;

    if (! screen.isOpen() || ! input.isOpen())
        GTEST_SKIP() << "needs a display with the test extension: the test command runs the suite under Xvfb";

    input.moveOffTheWindows();
    RunningSynthEditor running;
    auto* scope = running.findScope();
    ASSERT_NE (scope, nullptr);
    auto* panel = dynamic_cast<MorvelUI*> (dynamic_cast<AP_Editor&> (running.getEditor()).getProcessorPanel());
    ASSERT_NE (panel, nullptr);
    running.window->setTopLeftPosition (0, 0);

    // At the natural size (the frame doubled) and grown (the frame stretched in the paint).
    const auto natural = running.getEditor().getWidth();

    for (const auto width : { natural, natural * 5 / 4 })
    {
        running.setEditorSize (width, width * running.getEditor().getHeight() / running.getEditor().getWidth());
        SCOPED_TRACE ("window " + running.window->getBounds().toString().toStdString());

        std::unique_ptr<FrozenScope> frozen;
        ASSERT_TRUE (showStillTrail (running, *scope, frozen));

        // The poly button lies on the keyboard's panel, over the scope.
        auto& button = panel->getPolyButton();
        const auto area = running.window->getLocalArea (&button, button.getLocalBounds()).getIntersection (running.window->getLocalBounds());
        ASSERT_TRUE (running.window->getLocalArea (scope, scope->getLocalBounds()).contains (area));

        running.window->repaint();
        const auto before = paintAndCapture (running, screen);

        const auto was = button.getToggleState();
        input.click (button.localPointToGlobal (button.getLocalBounds().getCentre()) * juce::Desktop::getInstance().getGlobalScaleFactor());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return button.getToggleState() != was; }, generousMs)) << "the click reaches the button";

        const auto after = paintAndCapture (running, screen);
        const auto blended = snapshotOf (running);

        EXPECT_GT (countDifferingPixels (before, after, area), area.getWidth() * area.getHeight() / 10) << "the button's new state shows";
        EXPECT_LE (largestPictureDifference (after.getClippedImage (area), blended.getClippedImage (area)), 4)
            << "as the button blended over the scope shows it";

        // Back as it was, the pointer off the window again.
        input.click (button.localPointToGlobal (button.getLocalBounds().getCentre()) * juce::Desktop::getInstance().getGlobalScaleFactor());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return button.getToggleState() == was; }, generousMs));
        input.moveOffTheWindows();
        frozen = nullptr;
    }
}

// A held note's scope asks the window to repaint only the rows in which its frames show a change:
// where it asked for none, the screen may still hold an earlier frame's faded mottle (the pixels
// the fade has finished with, which the drift only moves around), but nothing brighter. So the
// window as its paints left it differs from a whole repaint of it only within the fade's resting
// band, and the trail itself is on the screen as drawn. Pictured at the natural size (the frame
// doubled) and at twice it (stretched), as painted and whole.
TEST (SynthEditorPictures, AHeldNotesScopeOnTheScreenIsItsFrameUpToTheFadedMottle)
{
    using namespace SynthEditorPicturesTestHelpers;
    X11Screen screen;

    if (! screen.isOpen())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    moveThePointerOffTheWindow();
    RunningSynthEditor running;
    auto* scope = running.findScope();
    ASSERT_NE (scope, nullptr);
    running.window->setTopLeftPosition (0, 0);

    // The fade lays at least a tenth of the background over each pixel every frame: its whole
    // steps come to rest within 256 / 26 levels of each channel.
    constexpr int restingBand = 10;
    const auto natural = running.getEditor().getWidth();

    for (const auto width : { natural, natural * 2 })
    {
        running.setEditorSize (width, width * running.getEditor().getHeight() / running.getEditor().getWidth());
        SCOPED_TRACE ("window " + running.window->getBounds().toString().toStdString());

        std::unique_ptr<FrozenScope> frozen;
        ASSERT_TRUE (showStillTrail (running, *scope, frozen));

        const auto painted = paintAndCapture (running, screen);
        running.window->repaint();
        const auto whole = paintAndCapture (running, screen);

        for (const auto& [suffix, picture] : { std::pair<const char*, juce::Image> { "-painted.png", painted }, { "-whole.png", whole } })
        {
            const auto file = getSnapshotFolder().getChildFile ("synth-window-held-" + juce::String (width) + suffix);
            file.deleteFile();
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out));
        }

        const auto scopeArea = running.window->getLocalArea (scope, scope->getLocalBounds()).getIntersection (painted.getBounds()).reduced (2);
        EXPECT_LE (largestPictureDifference (painted.getClippedImage (scopeArea), whole.getClippedImage (scopeArea)), restingBand)
            << countVisiblyDifferent (painted, whole, scopeArea) << " pixels differ by more than a few levels";

        frozen = nullptr;
    }
}
