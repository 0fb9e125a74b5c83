#include "library/LibraryReader.h"

#include "core/threads/ThreadStopping.h"
#include "framework/state/SafeFileWriter.h"
#include "framework/state/ValueTreeData.h"
#include "library/LibraryManager.h"

namespace
{
    void resetCheckedServer (juce::ValueTree tree)
    {
        tree.removeProperty ("checkedServer", nullptr);

        for (auto child : tree)
            resetCheckedServer (child);
    }
}

LibraryReader::LibraryReader (LibraryManager& owner)
    : juce::Thread ("Library Reader"), manager (owner)
{
}

LibraryReader::~LibraryReader()
{
    // Checks the flag between files and batches; waited for, never killed.
    ThreadStopping::stopAndWait (*this);
}

LibraryReader::FileState LibraryReader::readTreeFile (const juce::File& file, juce::ValueTree& tree)
{
    // Nothing at all at the name: absent. Something that is no readable file (a folder, a link
    // to a disk that is not mounted, a link loop): unopenable, so it is left as it is.
    if (! file.exists() && ! file.isSymbolicLink())
        return FileState::absent;

    if (! file.existsAsFile())
        return FileState::unopenable;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return FileState::unopenable;

    const auto size = stream.getTotalLength();

    if (size > ValueTreeData::maxFileSize)
        return FileState::invalid;

    juce::MemoryBlock bytes;

    if (size > 0 && stream.readIntoMemoryBlock (bytes, (ssize_t) size) != (size_t) size)
        return FileState::unopenable;

    tree = ValueTreeData::read (bytes.getData(), bytes.getSize());
    return tree.isValid() ? FileState::valid : FileState::invalid;
}

bool LibraryReader::takeOver (LibraryManager::Tree which, const juce::ValueTree& loaded)
{
    {
        const juce::ScopedLock sl (manager.getLock());
        auto target = manager.getTree (which);

        for (int i = 0; i < loaded.getNumProperties(); ++i)
            target.setProperty (loaded.getPropertyName (i), loaded[loaded.getPropertyName (i)], nullptr);
    }

    // In short batches under the lock, so lookups wait a moment at most. A record the scanner
    // filed meanwhile (same "path") is the fresher one and stays.
    for (int start = 0; start < loaded.getNumChildren(); start += batchSize)
    {
        if (threadShouldExit())
            return false;

        if (batchHook != nullptr)
            batchHook (which, start);

        const juce::ScopedLock sl (manager.getLock());
        auto target = manager.getTree (which);
        const auto end = juce::jmin (loaded.getNumChildren(), start + batchSize);

        for (int i = start; i < end; ++i)
        {
            const auto child = loaded.getChild (i);

            if (child.hasProperty ("path") && manager.findWithPath (target, child["path"]).isValid())
                continue;

            target.appendChild (child.createCopy(), nullptr);
        }
    }

    return true;
}

void LibraryReader::run()
{
    const auto folder = manager.getLibraryFolder();
    bool complete = true;

    for (const auto which : { LibraryManager::Tree::samples, LibraryManager::Tree::tracks, LibraryManager::Tree::presets,
                              LibraryManager::Tree::packs, LibraryManager::Tree::audioPacks })
    {
        if (threadShouldExit())
            return;

        // Opened and parsed outside the lock; only the hand-over into the library takes it.
        const auto file = folder.getChildFile (LibraryManager::fileNameOf (which));
        juce::ValueTree tree;

        switch (readTreeFile (file, tree))
        {
            case FileState::absent:
                manager.markTreeRead (which);
                break;

            case FileState::unopenable:
                complete = false;    // left alone, and not written over at exit
                break;

            case FileState::invalid:
                if (SafeFileWriter::moveAside (file) != juce::File())
                    manager.markTreeRead (which);
                else
                    complete = false;
                break;

            case FileState::valid:
                if (! takeOver (which, tree))
                    return;   // stopped midway: the file stays the user's whole copy

                manager.markTreeRead (which);
                break;
        }
    }

    {
        const juce::ScopedLock sl (manager.getLock());
        resetCheckedServer (manager.getTree (LibraryManager::Tree::packs));
        resetCheckedServer (manager.getTree (LibraryManager::Tree::audioPacks));
    }

    juce::ignoreUnused (complete);
    manager.loaded = true;
    manager.sendChangeMessage();
}
