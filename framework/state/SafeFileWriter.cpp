#include "framework/state/SafeFileWriter.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
#endif

namespace
{
    void restrictToOwner (const juce::File& file)
    {
       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        ::chmod (file.getFullPathName().toRawUTF8(), S_IRUSR | S_IWUSR);
       #else
        juce::ignoreUnused (file);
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

    {
        juce::FileOutputStream out (temp.getFile(), bufferSize);

        if (! out.openedOk())
            return false;

        if (ownerOnly)
            restrictToOwner (temp.getFile());

        if (! writeContent (out))
            return false;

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

    if (destination.exists())
        destination = folder.getNonexistentChildFile (unreadable.getFileName() + ".unreadable", {}, false);

    return unreadable.moveFileTo (destination) ? destination : juce::File();
}
