#pragma once

#include <juce_core/juce_core.h>

/** The file a '/'-separated relative path (a download address's decoded path) names under a
    root folder, in the platform's own form and with no drive letter. A leading '/' is the
    root's. Refused, with an empty File: an empty path, and any empty, ".", ".." or "~" segment
    or one holding a backslash or a NUL, so the result always lies inside the root.
*/
juce::File toLocalPath (const juce::String& path, const juce::File& root);
