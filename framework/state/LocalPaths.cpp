/*
 * Walks the path segment by segment below the root and gives up at the first one it refuses.
 */
#include "framework/state/LocalPaths.h"

juce::File toLocalPath (const juce::String& path, const juce::File& root)
{
    auto segments = juce::StringArray::fromTokens (path, "/", {});

    // Only one slash goes, so "//a" keeps an empty segment and is refused.
    if (segments.size() > 0 && segments[0].isEmpty())
        segments.remove (0);   // the path's leading "/"

    if (segments.isEmpty() || root == juce::File())
        return {};

    auto file = root;

    for (const auto& s : segments)
    {
        if (s.isEmpty() || s == "." || s == ".." || s == "~" || s.containsChar ('\\') || s.containsChar (0))
            return {};

        file = file.getChildFile (s);
    }

    return file.isAChildOf (root) ? file : juce::File();
}
