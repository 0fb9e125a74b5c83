/*
 * Checks the two ways an outside name reaches the disk: turned into one legal path segment, or
 * joined to a folder and accepted when the result lies inside it. The first test is a table of
 * pure string cases. The second builds real folders and a symbolic link, since links have to be
 * resolved on disk.
 */
#include "framework/state/ContentNames.h"

#include "support/RedirectedHome.h"

#include <gtest/gtest.h>

//==============================================================================
TEST (ContentNames, OutsideNamesBecomeOneLegalSegmentOrNothing)
{
    const auto longName = juce::String::repeatedString ("a", 400);
    // 200 characters make 400 bytes, so the limit has to be counted in bytes. The expected result
    // keeps half as many characters as the limit has bytes, which shows that no character is cut
    // in two.
    const auto longWide = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 200);   // two bytes each

    struct Case { juce::String name; bool legal; juce::String made; };

    // Illegal characters are taken out before reserved names are looked for: "nul" plus a control
    // character first becomes "nul" and then "nul_". The underscore goes before the extension, as
    // in "con_.fx", and a longer word such as "Console" is left alone.
    const Case cases[] =
    {
        { "Bass", true, "Bass" },
        { "Dark: Pads?", false, "Dark Pads" },
        { "a/b", false, "ab" },
        { "a\\b", false, "ab" },
        { "~", false, "" },
        { "~root", false, "root" },
        { "~/x", false, "x" },
        { "..", false, "" },
        { "../../Escaped", false, "" },
        { ".", false, "" },
        { "...", false, "" },
        { "", false, "" },
        { "   ", false, "" },
        { "CON", false, "CON_" },
        { "con.fx", false, "con_.fx" },
        { "Com1", false, "Com1_" },
        { "LPT9.txt", false, "LPT9_.txt" },
        { "Console", true, "Console" },
        { "a\tb", false, "ab" },
        { juce::String ("nul") + juce::String::charToString (1), false, "nul_" },
        { longName, false, longName.substring (0, ContentNames::maxSegmentBytes) },
        { longWide, false, longWide.substring (0, ContentNames::maxSegmentBytes / 2) },
        { "Piano Lead", true, "Piano Lead" },
        { ".hidden", true, ".hidden" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("\"" + c.name.substring (0, 40) + "\"");
        EXPECT_EQ (ContentNames::isLegalSegment (c.name), c.legal);
        const auto made = ContentNames::toLegalSegment (c.name);
        EXPECT_EQ (made, c.made);
        // What comes out must pass the legality check itself, so cleaning a name leaves nothing
        // that needs a second pass; empty means there was nothing to keep.
        EXPECT_TRUE (made.isEmpty() || ContentNames::isLegalSegment (made));
        EXPECT_LE ((int) made.getNumBytesAsUTF8(), ContentNames::maxSegmentBytes);
    }
}

TEST (ContentNames, AChildIsOnlyGivenWhenItLiesInsideItsFolderAfterResolution)
{
    RedirectedHome home;
    juce::TemporaryFile root;
    const auto folder = root.getFile().getChildFile ("Presets");
    const auto outside = root.getFile().getChildFile ("Elsewhere");
    folder.getChildFile ("Real").createDirectory();
    outside.createDirectory();
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("Link"), true));

    struct Case { juce::StringArray segments; const char* inside; };

    // "New" doesn't exist on disk and is still accepted, so a child can be named before it is
    // created. A null entry stands for refusal, which childInside reports as an empty File.
    const Case cases[] =
    {
        { { "Real", "A.fx" }, "Real/A.fx" },
        { { "New", "A.fx" }, "New/A.fx" },
        { { "~", "A.fx" }, nullptr },
        { { "~root", "A.fx" }, nullptr },
        { { "..", "A.fx" }, nullptr },
        { { "a/../..", "A.fx" }, nullptr },
        { { "Link", "A.fx" }, nullptr },      // a link out of the folder
        { { "CON" }, nullptr },
        { { "" }, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto child = ContentNames::childInside (folder, c.segments);
        EXPECT_EQ (child, c.inside != nullptr ? folder.getChildFile (c.inside) : juce::File()) << c.segments.joinIntoString ("|");
    }

    EXPECT_TRUE (ContentNames::liesInside (folder.getChildFile ("Real/x"), folder));
    // A folder doesn't count as lying inside itself.
    EXPECT_FALSE (ContentNames::liesInside (folder, folder));
    EXPECT_FALSE (ContentNames::liesInside (folder.getChildFile ("Link/x"), folder));
    EXPECT_TRUE (home.written().isEmpty());

    root.getFile().deleteRecursively();
}
