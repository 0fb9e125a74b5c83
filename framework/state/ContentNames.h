#pragma once

#include <juce_core/juce_core.h>


/** Names from outside (store records, packs, host projects, preset files) turned into file names,
    and the check that a file made from them stays inside its folder.

    A legal segment is one file or folder name that every supported file system takes as it
    stands and that JUCE reads as a name, never as a path: not empty, at most maxSegmentBytes of
    UTF-8, no separators or characters that file systems refuse, no control characters, no "..",
    not only dots and spaces, not beginning with "~" (a path beginning with "~" is read as a home
    folder) and not a reserved device name ("CON", "nul.fx", "COM1", ...).

    Every caller that makes a file from an outside name goes through here, so there is one rule.

    Any thread (string operations; liesInside reads the file system).
*/
class ContentNames
{
public:
    /** True when the name can be used as one file or folder name as it stands. */
    static bool isLegalSegment (const juce::String& name);

    /** The name made into one legal segment: refused and control characters are dropped, a
        leading "~" and spaces go, a reserved device name gets a "_" and the name is cut to
        maxSegmentBytes. An empty string when nothing usable is left or the name holds "..".
    */
    static juce::String toLegalSegment (const juce::String& name);

    /** The file named by the segments below folder, when every segment is legal and the result,
        with symbolic links resolved, lies inside the resolved folder; an empty File otherwise.
    */
    static juce::File childInside (const juce::File& folder, const juce::StringArray& segments);

    /** True when target, with symbolic links resolved (for the part that exists), lies strictly
        inside folder (resolved the same way).
    */
    static bool liesInside (const juce::File& target, const juce::File& folder);

    static constexpr int maxSegmentBytes = 150;
};
