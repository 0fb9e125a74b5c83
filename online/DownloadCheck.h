#pragma once

#include <juce_core/juce_core.h>

/** What a downloaded file must be before it may replace the file it was fetched for.

    A transfer that ended well can still have brought something else: an empty body, the text of
    an error, a file cut short by a peer that never said how long it was. The kind of a file is
    told by the name of the file it will replace: a preset (".fx") must be a whole XML document
    of a bounded depth, a picture a picture the program can read, anything else at least one byte.

    Any thread (reads the file only).
*/
class DownloadCheck
{
public:
    /** True when the file (the download) is whole and valid for the kind of the target. */
    static bool isWholeFileFor (const juce::File& download, const juce::File& target);

    /** The largest download accepted for a target of that kind. */
    static juce::int64 maxBytesFor (const juce::File& target);

    /** True when the XML text nests its elements at most maxDepth deep, counting as a reader
        of XML would (comments, CDATA and quoted attribute values do not nest); false as well for
        text that ends inside markup.
    */
    static bool isXmlWithinDepth (const char* text, size_t size, int maxDepth);

    static constexpr int maxPresetDepth = 256;
    static constexpr juce::int64 maxPictureBytes = 20000000;
    static constexpr juce::int64 maxOtherBytes = (juce::int64) 1 << 31;
};
