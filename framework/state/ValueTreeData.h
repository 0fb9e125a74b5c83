#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads and writes value trees in JUCE's binary stream format without trusting the bytes.

    State chunks come from host projects, settings and account files from disk: any of them may be
    truncated, corrupted or crafted. JUCE's own reader believes the counts it reads (a huge child
    count reserves gigabytes, a long chain of nested children exhausts the stack), so every block
    of bytes is first walked here against what it can really hold; only a well-formed block is
    handed to juce::ValueTree::readFromData.

    Any thread.
*/
class ValueTreeData
{
public:
    /** The tree the bytes hold, or an invalid tree with the reason in error. */
    static juce::ValueTree read (const void* data, size_t numBytes, juce::String* error = nullptr);

    /** The tree in a file, or an invalid tree with the reason in error (a missing file is not
        an error: the tree is invalid and error stays empty).
    */
    static juce::ValueTree readFile (const juce::File& file, juce::String* error = nullptr);

    /** The tree held as hexadecimal text of its bytes (an old form of stored state). */
    static juce::ValueTree readHex (const juce::String& hexText, juce::String* error = nullptr);

    /** Writes a tree to file through a temporary file (see SafeFileWriter). */
    static bool writeFile (const juce::ValueTree& tree, const juce::File& file, bool ownerOnly = false);

    /** Whether the bytes form one complete tree that JUCE's reader takes without surprises. */
    static bool isWellFormed (const void* data, size_t numBytes, juce::String* error = nullptr);

    /** Nesting deeper than this is refused. */
    static constexpr int maxDepth = 64;

    /** Files larger than this are refused. */
    static constexpr juce::int64 maxFileSize = 64 * 1024 * 1024;
};
