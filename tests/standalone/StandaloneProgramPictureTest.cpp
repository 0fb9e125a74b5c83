// The built standalone program's window as the desktop shows it, at the desktop's scale 1 and 2,
// left in the snapshot folder for a person to look at.

#include "gui/editor/AP_Editor.h"
#include "standalone/StandaloneRun.h"
#include "support/ComponentSnapshot.h"
#include "support/DesktopLock.h"
#include "support/X11Screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace
{
    /** True when a picture shows more than one colour (the window has painted). */
    bool hasPainted (const juce::Image& picture)
    {
        if (! picture.isValid())
            return false;

        const auto first = picture.getPixelAt (0, 0);

        for (int y = 0; y < picture.getHeight(); y += 7)
            for (int x = 0; x < picture.getWidth(); x += 7)
                if (picture.getPixelAt (x, y) != first)
                    return true;

        return false;
    }

    /** The picture of the window once it has painted and stopped changing size (bounded wait). */
    juce::Image waitForWindowPicture (X11Screen& screen, const juce::String& title, pid_t owner)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (StandaloneRun::generousWaitMs);
        juce::Image picture;

        while (std::chrono::steady_clock::now() < end)
        {
            picture = screen.captureWindow (title, owner);

            if (hasPainted (picture))
                return picture;

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        return picture;
    }
}

TEST (StandaloneProgramPicture, TheProgramsWindowAtScaleOneAndTwo)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    const DesktopLock desktop;     // the announced scale is the whole display's
    ASSERT_TRUE (desktop.isHeld());
    X11Screen screen;
    ASSERT_TRUE (screen.isOpen());
    juce::Rectangle<int> sizeAtOne;

    for (const auto scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        ASSERT_TRUE (screen.announceWindowScale (scale));

        StandaloneRun run;
        ASSERT_TRUE (run.start());
        ASSERT_TRUE (run.waitUntilRunning()) << run.getStandardError();

        const auto picture = waitForWindowPicture (screen, "Morvel", run.getPid());
        ASSERT_TRUE (hasPainted (picture)) << "the window never painted";

        const auto bounds = screen.findWindowBounds ("Morvel", run.getPid());

        // Its title bar and buttons are on screen, however large the window.
        EXPECT_GE (bounds.getX(), 0);
        EXPECT_GE (bounds.getY(), 0);

        if (scale == 1)
            sizeAtOne = bounds;
        else
        {
            // Twice the size, or, where that does not fit the display, twice a smaller scale
            // of the editor (down to its smallest) with the same proportions.
            EXPECT_LE ((double) bounds.getWidth(), 2.0 * sizeAtOne.getWidth() + 8.0) << "the window follows the desktop's scale";
            EXPECT_GE ((double) bounds.getWidth(), 2.0 * AP_Editor::minimumScale * sizeAtOne.getWidth() - 8.0) << "the window follows the desktop's scale";
            EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), (double) sizeAtOne.getWidth() / sizeAtOne.getHeight(), 0.02);
        }

        const auto name = scale == 1 ? juce::String ("StandaloneProgram.png") : juce::String ("StandaloneProgram@2x.png");
        const auto file = getSnapshotFolder().getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out));

        run.sendSignal (SIGTERM);
        EXPECT_TRUE (run.waitForExit());
    }
}
