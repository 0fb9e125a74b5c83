#pragma once

#include <juce_core/juce_core.h>

#include "framework/state/SupportFolders.h"

#include <cstdlib>
#include <unistd.h>

/** Points the product's application-data folders at a fresh temporary folder for the lifetime of
    the object, so that tests and benchmarks never read or write the real user's folders. Create it
    first thing in main, before anything asks for a folder.
*/
class TemporaryAppDataRoot
{
public:
    TemporaryAppDataRoot()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("morvel-app-data-" + juce::String ((int) ::getpid()) + "-", {}, false))
    {
        root.createDirectory();
        ::setenv (appDataRootVariable, root.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryAppDataRoot()       { root.deleteRecursively(); }

    const juce::File& getRoot() const noexcept    { return root; }

private:
    juce::File root;

    JUCE_DECLARE_NON_COPYABLE (TemporaryAppDataRoot)
};
