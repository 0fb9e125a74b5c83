// The test runner: points the application-data folders at a private temporary folder, starts
// JUCE's message manager on this thread and runs GoogleTest.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/SupportFolders.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // No test may read or write the real user's folders: redirect them before anything asks.
    const auto appDataRoot = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getNonexistentChildFile ("morvel-tests-", {}, false);
    appDataRoot.createDirectory();
    ::setenv (appDataRootVariable, appDataRoot.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    appDataRoot.deleteRecursively();
    return result;
}
