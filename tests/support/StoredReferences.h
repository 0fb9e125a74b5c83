#pragma once

#include "TestBuildPaths.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Where a suite's stored references lie: a folder of the source tree, given relative to its top. */
inline juce::File storedReferenceFolder (const char* relativePath)
{
    return juce::File (MORVEL_SOURCE_DIR).getChildFile (relativePath);
}

/** The folder named by the environment variable to record new references into, or none: a suite
    records instead of comparing when it is set.
*/
inline juce::File folderToRecordReferencesInto (const char* variable)
{
    const auto* path = std::getenv (variable);
    return path != nullptr && *path != 0 ? juce::File (path) : juce::File();
}
