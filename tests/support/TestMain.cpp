// The test runner: gives a test that shows windows a display of its own (or its turn on a shared
// one), gives the process a temporary folder of its own, points the application-data
// folders into it, keeps the web client off the network (only the tests' own stand-in services
// answer), installs the program's components as the program does, logs X errors instead of
// ending on them (the test processes share one display, where another process's window can vanish
// between a query and its use), starts JUCE's message manager on this thread and runs GoogleTest.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

#include "plugin/ProgramComponents.h"
#include "standalone/XErrorLog.h"
#include "support/PrivateTemporaryFolder.h"
#include "support/StandInService.h"
#include "support/TemporaryAppDataRoot.h"
#include "support/TestDisplay.h"
#include "support/VirtualDisplay.h"

int main (int argc, char** argv)
{
    // Before anything opens the display: the programs the tests start inherit the choice.
    const TestDisplay display;

    if (display.getError().isNotEmpty())
    {
        std::cerr << "morvel_tests: " << display.getError() << std::endl;
        return 1;
    }

    ::testing::InitGoogleTest (&argc, argv);

    // No test may read or write the real user's folders, nor another test process's temporary
    // files: redirect both before anything asks.
    const PrivateTemporaryFolder temporaryFolder;
    const TemporaryAppDataRoot appData;
    useStandInServices();
    ProgramComponents::install();
    prepareVirtualDisplayForWindows();
    XErrorLog::install();
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
