#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Writes configuration and preset files so that nothing is lost on a crash or a full disk.

    The content goes to a temporary file beside the target (through a 16384-byte buffered
    stream); only when every byte has been written and flushed is the temporary file moved over
    the target. A failed write leaves the old file exactly as it was.

    Any thread; two writers of the same target at the same time are the caller's business.
*/
class SafeFileWriter
{
public:
    /** Writes the stream that writeContent fills to target. writeContent returns false to abandon
        the write. ownerOnly makes the new file readable and writable by its owner alone from the
        moment it is created.
        Returns false (target untouched) when anything failed.
    */
    static bool write (const juce::File& target,
                       const std::function<bool (juce::OutputStream&)>& writeContent,
                       bool ownerOnly = false);

    /** Writes text as it stands (no conversion of line ends). */
    static bool writeText (const juce::File& target, const juce::String& text, bool ownerOnly = false);

    /** Moves a file that could not be read out of the way ("<name>.unreadable", numbered when
        that exists) so that a later write cannot replace it; returns where it went, or an empty
        File when it could not be moved.
    */
    static juce::File moveAside (const juce::File& unreadable);

    static constexpr int bufferSize = 16384;
};
