/*
 * Checks that a path from a link maps to a file below a given root, or to an empty File when a
 * segment is empty, a dot segment or a tilde. It needs nothing on disk, as the paths are just
 * compared.
 */
#include "framework/state/LocalPaths.h"

#include <gtest/gtest.h>

TEST (LocalPaths, PathsResolveInsideTheirRootWithNoDriveLetter)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("cache root");

    struct Case { const char* path; const char* inside; };
    // One leading slash is dropped, so the first two rows give the same file. Backslashes count as
    // separators too.
    const Case cases[] = {
        { "/API/Media/1/clip.wav", "API/Media/1/clip.wav" },
        { "API/Media/1/clip.wav", "API/Media/1/clip.wav" },
        { "Drums/kick 1.wav", "Drums/kick 1.wav" },
        { "/API/../../etc/passwd", nullptr },
        { "..", nullptr },
        { "a/./b", nullptr },
        { "a//b", nullptr },
        { "~/x", nullptr },
        { "a\\..\\..\\b", nullptr },
        { "", nullptr },
        { "/", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto file = toLocalPath (c.path, root);

        if (c.inside == nullptr)
        {
            EXPECT_EQ (file, juce::File());
            continue;
        }

        EXPECT_EQ (file, root.getChildFile (c.inside));
        EXPECT_TRUE (file.isAChildOf (root));
        EXPECT_FALSE (file.getFullPathName().contains ("C:"));
    }
}
