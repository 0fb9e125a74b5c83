// Without a JACK server the standalone program starts and quits without a word on the standard
// error: the device scan finds no server quietly, and the ALSA devices serve.

#include "standalone/StandaloneRun.h"

#include <gtest/gtest.h>

#include <csignal>

TEST (QuietJack, AStartWithoutAJackServerPrintsNothing)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    StandaloneRun run;
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.waitUntilRunning()) << run.getStandardError();
    run.sendSignal (SIGTERM);
    ASSERT_TRUE (run.waitForExit());

    EXPECT_EQ (run.getStandardError(), juce::String());
}
