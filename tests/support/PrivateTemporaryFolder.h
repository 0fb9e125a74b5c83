#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

/** Gives this test process a temporary folder of its own and points TMPDIR (and so JUCE's
    temporary-directory location) at it for the lifetime of the object.

    Tests run as many processes at once. Without this, two of them asking for the same
    "nonexistent" child of the shared temporary folder get the same name, and one's clean-up
    deletes the other's files mid-test. Create it first thing in main.
*/
class PrivateTemporaryFolder
{
public:
    PrivateTemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("morvel-tests-" + juce::String ((int) ::getpid()) + "-", {}, false))
    {
        if (const auto* previous = std::getenv ("TMPDIR"))
            previousValue = previous;

        if (folder.createDirectory())
            ::setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateTemporaryFolder()
    {
        if (previousValue.isNotEmpty())
            ::setenv ("TMPDIR", previousValue.toRawUTF8(), 1);
        else
            ::unsetenv ("TMPDIR");

        folder.deleteRecursively();
    }

private:
    juce::File folder;
    juce::String previousValue;

    JUCE_DECLARE_NON_COPYABLE (PrivateTemporaryFolder)
};
