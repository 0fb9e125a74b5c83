// The test runner: gives a test that shows windows a display of its own (or its turn on a shared
// one), gives the process a temporary folder of its own, points the application-data
// folders into it, keeps the web client off the network (only the tests' own stand-in services
// answer), installs the program's components as the program does, logs X errors instead of
// ending on them (the test processes share one display, where another process's window can vanish
// between a query and its use), starts JUCE's message manager on this thread, rests the pointer of a
// window test's display where no window opens, and runs GoogleTest.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

#include "plugin/ProgramComponents.h"
#include "standalone/XErrorLog.h"
#include "support/FakeInput.h"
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

    // Displays serve one window test after another, and the pointer stays where the last one
    // left it: over a window opened there, it would hover a control whose tooltip then lies
    // over the window on the screen, in no snapshot of it.
    if (juce::SystemStats::getEnvironmentVariable ("MORVEL_WINDOW_TEST", {}).isNotEmpty())
        if (FakeInput input; input.isOpen())
            input.moveOffTheWindows();

    return RUN_ALL_TESTS();
}
