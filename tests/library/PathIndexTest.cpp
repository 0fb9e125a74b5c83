#include "library/PathIndex.h"

#include <gtest/gtest.h>

namespace
{
    juce::ValueTree record (const juce::String& path, int n)
    {
        juce::ValueTree r ("Sample");
        r.setProperty ("path", path, nullptr);
        r.setProperty ("n", n, nullptr);
        return r;
    }

    /** What a walk of the list finds first: the index must always agree with it. */
    juce::ValueTree walk (const juce::ValueTree& list, const juce::String& path)
    {
        for (const auto& child : list)
            if (child["path"].toString() == path)
                return child;

        return {};
    }
}

TEST (LibraryPathIndex, AgreesWithAWalkThroughAddsRemovalsAndDuplicates)
{
    juce::ValueTree list ("Samples");
    PathIndex index (list);

    auto append = [&] (const juce::ValueTree& r) { list.appendChild (r, nullptr); index.added (r); };
    auto remove = [&] (const juce::ValueTree& r) { list.removeChild (r, nullptr); index.removed (r); };

    const auto a1 = record ("/a", 1), b = record ("/b", 2), a2 = record ("/a", 3), c = record ("/c", 4);
    append (a1);
    append (b);
    append (a2);
    list.addChild (c, 0, nullptr);
    index.added (c);

    for (auto path : { "/a", "/b", "/c", "/none" })
        EXPECT_EQ (index.find (path), walk (list, path)) << path;

    remove (a1);    // the duplicate takes its place
    EXPECT_EQ (index.find ("/a"), a2);

    remove (a2);
    remove (c);
    EXPECT_FALSE (index.find ("/a").isValid());
    EXPECT_FALSE (index.find ("/c").isValid());
    EXPECT_EQ (index.find ("/b"), b);

    // A list changed behind the index's back is read again by rebuild.
    list.appendChild (record ("/d", 5), nullptr);
    index.rebuild();
    EXPECT_EQ (index.find ("/d"), walk (list, "/d"));
}
