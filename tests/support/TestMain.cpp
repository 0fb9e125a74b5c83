// The test runner: gives the process a temporary folder of its own, points the application-data
// folders into it, keeps the web client off the network (only the tests' own stand-in services
// answer), installs the program's components as the program does, logs X errors instead of
// ending on them (the test processes share one display, where another process's window can vanish
// between a query and its use), starts JUCE's message manager on this thread and runs GoogleTest.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/ProgramComponents.h"
#include "standalone/XErrorLog.h"
#include "support/PrivateTemporaryFolder.h"
#include "support/StandInService.h"
#include "support/TemporaryAppDataRoot.h"
#include "support/VirtualDisplay.h"

int main (int argc, char** argv)
{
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
