/*
 * Cleans or refuses outside names and makes sure that a path built from them stays below its
 * folder. Names are first checked as text, then the joined path is checked on disk. toLegalSegment
 * repairs a name and puts its result through isLegalSegment, while childInside repairs nothing and
 * takes only segments that are already legal. liesInside resolves folder and target the same way
 * before it compares them.
 */
#include "framework/state/ContentNames.h"

#include <climits>
#include <cstdlib>

namespace
{
    const juce::String refusedCharacters ("/\\:*?\"<>|");

    bool isRefusedCharacter (juce::juce_wchar ch)
    {
        return ch < 32 || ch == 127 || refusedCharacters.containsChar (ch);
    }

    /** "CON", "prn.fx", "Com1.txt": names that some systems take as devices, whatever follows. */
    bool isReservedDeviceName (const juce::String& name)
    {
        // Only the part before the first dot counts, so "nul.tar.gz" gives "NUL"; the trim also
        // catches "con .txt".
        const auto stem = name.upToFirstOccurrenceOf (".", false, false).trim().toUpperCase();

        if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
            return true;

        // Digits 1 to 9 only: "COM1" is reserved, "COM0" and "COM10" are not.
        return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
                && stem.getLastCharacter() >= '1' && stem.getLastCharacter() <= '9';
    }

    /** The path with every symbolic link of its existing part resolved; the rest appended as it is. */
    juce::String resolvedPath (const juce::File& file)
    {
        juce::StringArray rest;
        auto existing = file;

        // A root is its own parent, which ends the loop. Names go in at the front, so when only /a
        // exists of /a/b/c, rest reads b, c.
        while (! existing.exists() && existing.getParentDirectory() != existing)
        {
            rest.insert (0, existing.getFileName());
            existing = existing.getParentDirectory();
        }

        juce::String path = existing.getFullPathName();

       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        // A failed realpath gives an empty path, which liesInside takes as "not inside".
        if (char buffer[PATH_MAX]; ::realpath (path.toRawUTF8(), buffer) != nullptr)
            path = juce::String::fromUTF8 (buffer);
        else
            return {};
       #endif

        // The trim keeps a root such as "/" from giving "//name".
        for (const auto& segment : rest)
            path = path.trimCharactersAtEnd (juce::File::getSeparatorString()) + juce::File::getSeparatorString() + segment;

        return path;
    }
}

bool ContentNames::isLegalSegment (const juce::String& name)
{
    // The limit counts bytes, not characters: 75 two-byte letters fill it.
    if (name.trim().isEmpty() || name.getNumBytesAsUTF8() > (size_t) maxSegmentBytes)
        return false;

    if (name.contains ("..") || name.startsWithChar ('~') || name.containsOnly (". ") || isReservedDeviceName (name))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (isRefusedCharacter (p.getAndAdvance()))
            return false;

    return true;
}

juce::String ContentNames::toLegalSegment (const juce::String& name)
{
    juce::String result;

    // Characters are dropped before the ".." check because dropping can join dots: "a./.b" becomes
    // "a..b".
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (const auto ch = p.getAndAdvance(); ! isRefusedCharacter (ch))
            result << juce::String::charToString (ch);

    // Whatever climbed before is refused rather than guessed at.
    if (result.contains (".."))
        return {};

    result = result.trimCharactersAtStart ("~ \t").trimEnd();

    // "con.fx" becomes "con_.fx": the "_" goes into the stem, as a change after the dot would
    // leave it reserved.
    if (isReservedDeviceName (result))
        result = result.upToFirstOccurrenceOf (".", false, false).trim() + "_"
                   + result.fromFirstOccurrenceOf (".", true, false);

    // Cut to the byte limit without splitting a character.
    while (result.getNumBytesAsUTF8() > (size_t) maxSegmentBytes)
        result = result.dropLastCharacters (1);

    // The cut can leave a space at the end. The last check turns leftovers such as "." into an
    // empty string.
    result = result.trimEnd();
    return isLegalSegment (result) ? result : juce::String();
}

bool ContentNames::liesInside (const juce::File& target, const juce::File& folder)
{
    if (target == juce::File() || folder == juce::File())
        return false;

    const auto resolvedFolder = resolvedPath (folder);
    const auto resolvedTarget = resolvedPath (target);

    if (resolvedFolder.isEmpty() || resolvedTarget.isEmpty())
        return false;

    return juce::File (resolvedTarget).isAChildOf (juce::File (resolvedFolder));
}

juce::File ContentNames::childInside (const juce::File& folder, const juce::StringArray& segments)
{
    if (folder == juce::File() || segments.isEmpty())
        return {};

    // Built by plain joining: getChildFile would read a segment beginning with "~" as a path.
    auto path = folder.getFullPathName();

    for (const auto& segment : segments)
    {
        if (! isLegalSegment (segment))
            return {};

        path << juce::File::getSeparatorString() << segment;
    }

    // The caller gets the path as joined, with its links unresolved; the resolved form serves only
    // the check.
    const juce::File target (path);
    return liesInside (target, folder) ? target : juce::File();
}
