/*
 * Replaces a file by filling a temporary one beside it and moving that over the target as the last
 * step, so each earlier failure leaves the target untouched. writeText is a thin layer over write,
 * and moveAside renames a file that could not be read to a free name.
 */
#include "framework/state/SafeFileWriter.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    /** Creates the file readable and writable by its owner alone from its first moment (never
        widened and narrowed later, when another user could already have opened it). False when
        it exists already or cannot be made.
    */
    bool createOwnerOnly (const juce::File& file)
    {
       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        // O_EXCL makes the call fail on an existing file or link, whose permissions would
        // otherwise stay as they were.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);

        if (fd < 0)
            return false;

        ::close (fd);
        return true;
       #else
        return file.create().wasOk();
       #endif
    }
}

bool SafeFileWriter::write (const juce::File& target,
                            const std::function<bool (juce::OutputStream&)>& writeContent,
                            bool ownerOnly)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    if (! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    // Must come before the stream opens, which would otherwise create the file with default
    // permissions.
    if (ownerOnly && ! createOwnerOnly (temp.getFile()))
        return false;

    {
        // The inner block closes the stream before the move, as Windows does not normally replace
        // or move a file that is open.
        juce::FileOutputStream out (temp.getFile(), bufferSize);

        if (! out.openedOk())
            return false;

        if (! writeContent (out))
            return false;

        // Buffered bytes may reach the disk only now, so a full disk can first show in the status
        // after this.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

bool SafeFileWriter::writeText (const juce::File& target, const juce::String& text, bool ownerOnly)
{
    return write (target, [&text] (juce::OutputStream& out)
    {
        return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }, ownerOnly);
}

juce::File SafeFileWriter::moveAside (const juce::File& unreadable)
{
    if (! unreadable.existsAsFile())
        return {};

    const auto folder = unreadable.getParentDirectory();
    auto destination = folder.getChildFile (unreadable.getFileName() + ".unreadable");

    // moveFileTo replaces an existing destination, so a free name keeps the file moved aside
    // earlier.
    if (destination.exists())
        destination = folder.getNonexistentChildFile (unreadable.getFileName() + ".unreadable", {}, false);

    return unreadable.moveFileTo (destination) ? destination : juce::File();
}
