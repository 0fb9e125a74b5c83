#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class LibraryManager;

/** Walks the audio folders and records every file the library reads ("Audio Scanner").

    Recursive, files only, with the wildcard of the manager's formats, following symbolic links
    (JUCE's walk keeps cycles out). A file directly inside a folder named "Vantrel" and a file
    whose name without extension ends in "_p" (a preview) are skipped. Each file is opened
    outside the library lock (only its header is read); whole seconds of 60 or more make a track,
    less a sample. Records are filed under the lock in short batches, so lookups never wait for
    the whole walk.

    Owned by the manager; stopped cooperatively: it checks the exit flag before each file and is
    waited for, never killed.
*/
class AudioScanner final : public juce::Thread
{
public:
    AudioScanner (LibraryManager& owner, juce::StringArray foldersToScan);
    ~AudioScanner() override;

    void run() override;

    /** Files opened per batch before their records are filed under the lock. */
    static constexpr int batchSize = 32;

    /** Whether the scanner records a file at all (the "Vantrel" and "_p" rules). */
    static bool isWanted (const juce::File& file);

    /** Called on the scanner's thread before each wanted file is opened (tests: to hold a walk
        midway). Set before the manager is made.
    */
    static inline std::function<void (const juce::File&)> fileHook;

private:
    LibraryManager& manager;
    juce::StringArray folders;

    JUCE_DECLARE_NON_COPYABLE (AudioScanner)
};
