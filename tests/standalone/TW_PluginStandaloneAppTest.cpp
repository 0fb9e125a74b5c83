// The standalone program started with the scanning worker's argument is only a worker: when its
// coordinator cannot be reached it ends at once, without opening a window or a device.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "TestBuildPaths.h"

TEST (TW_PluginStandaloneApp, AWorkerWhoseCoordinatorIsGoneEndsWithoutAWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { MORVEL_STANDALONE_PROGRAM, "--TwScanner:pNoSuchPipe" }, 0));

    ASSERT_TRUE (program.waitForProcessToFinish (20000));
    EXPECT_EQ (program.getExitCode(), 0u);
}
