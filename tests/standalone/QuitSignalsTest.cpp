// The standalone program ended by SIGTERM or SIGINT quits as its close button makes it quit: it
// exits normally and has written its settings, window and device state.

#include "standalone/StandaloneRun.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
    bool hasDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }
}

TEST (QuitSignals, ASignalQuitsTheProgramAsTheCloseButtonDoesAndItsStateIsWritten)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    for (const auto signalNumber : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE (signalNumber == SIGTERM ? "SIGTERM" : "SIGINT");

        StandaloneRun run;
        ASSERT_TRUE (run.start());
        ASSERT_TRUE (run.waitUntilRunning()) << run.getStandardError();

        run.sendSignal (signalNumber);
        ASSERT_TRUE (run.waitForExit());

        EXPECT_TRUE (run.exitedNormally());
        EXPECT_EQ (run.getTerminatingSignal(), 0);
        EXPECT_EQ (run.getExitCode(), 0);

        // The window and device file, which the program writes as it quits.
        const auto windowFile = run.getConfigFolder().getChildFile ("Morvel.settings");
        ASSERT_TRUE (windowFile.existsAsFile());
        const auto text = windowFile.loadFileAsString();
        EXPECT_TRUE (text.contains ("windowX"));
        EXPECT_TRUE (text.contains ("filterState"));
    }
}

TEST (QuitSignals, AFreshStartCreatesOnlyTheDesktopsFolders)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    StandaloneRun run;
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.waitUntilRunning()) << run.getStandardError();
    run.sendSignal (SIGTERM);
    ASSERT_TRUE (run.waitForExit());

    const auto paths = run.listHome();
    EXPECT_TRUE (paths.contains (".config/Tarnwick Software/Settings")) << paths.joinIntoString ("\n");

    // Our files are all in the configuration folder's "Tarnwick Software"; the data and cache
    // folders may also hold what the desktop's libraries keep there.
    for (const auto& path : paths)
    {
        const auto inConfig = path == ".config" || path.startsWith (".config/Tarnwick Software");
        const auto inData = path == ".local" || path.startsWith (".local/share");
        const auto inCache = path.startsWith (".cache");

        EXPECT_TRUE (inConfig || inData || inCache) << path;
        EXPECT_FALSE (path.contains ("Application Support")) << path;
    }
}
