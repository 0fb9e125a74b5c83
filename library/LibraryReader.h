#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "library/LibraryManager.h"

#include <functional>

/** Loads the saved library trees at start ("Library Reader").

    For "Samples", "Tracks", "Presets", "Packs", "AudioPacks" in turn, the file of that name in
    the library folder is read (outside the library lock) and, when it holds a valid tree, taken
    into the manager's tree under the lock. A missing file counts as read (an empty tree). A file
    whose content is not a valid tree is moved aside (never deleted) and counts as read; a file
    that cannot be opened is skipped and its tree is not written back at exit, so nothing the
    user had is lost. Then the packs' "checkedServer" marks are cleared and the manager counts as
    loaded.

    Owned by the manager; stopped cooperatively: it checks the exit flag before each file and each
    batch, and is waited for, never killed. A tree whose hand-over was stopped midway does not count
    as read, so its file is not written over with the part taken.
*/
class LibraryReader final : public juce::Thread
{
public:
    explicit LibraryReader (LibraryManager& owner);
    ~LibraryReader() override;

    void run() override;

    enum class FileState { absent, unopenable, invalid, valid };

    /** Reads a binary tree file: absent (nothing at all at its name), unopenable (something is
        there that cannot be opened or read as a file: a folder, a link to nothing, a locked
        file), invalid (not a well-formed tree) or valid (tree filled). Any thread.
    */
    static FileState readTreeFile (const juce::File& file, juce::ValueTree& tree);

    /** Records handed into the library per hold of the lock. */
    static constexpr int batchSize = 256;

    /** Called on the reader's thread before each batch of a tree is handed over, with the index of
        its first record (tests: to hold a load midway). Set before the manager is made.
    */
    static inline std::function<void (LibraryManager::Tree, int firstRecord)> batchHook;

private:
    /** False when the reader was stopped before the whole tree was handed over. */
    bool takeOver (LibraryManager::Tree which, const juce::ValueTree& loaded);

    LibraryManager& manager;

    JUCE_DECLARE_NON_COPYABLE (LibraryReader)
};
