#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Installs a downloaded ".zip" pack into the user's content folder, after checking all of it.

    Refused, with nothing written: a file whose extension is not ".zip", a download or an
    unpacked total above the caps, more entries than allowed, a sha256 that does not match the
    one given (lower-case hex; none given = not checked), a symbolic link, an entry whose path is
    absolute, climbs out (".."), uses back-slashes or is not below one of the content folders
    "Presets", "Samples" or "Downloads" (so "Settings", "Library" and the account file are never
    written), an entry that is not a file or folder, or an archive that cannot be read. Accepted
    entries are unpacked into a staging folder inside the user folder first (each one no larger
    than its header said), then each file is renamed into place, which replaces an existing file
    atomically. Nothing is made executable and nothing is run.

    An installation can be stopped from outside (Control::shouldStop): it is asked before each
    entry and between the pieces of a large one, and a stop refuses the pack like a failed check,
    the staging folder removed and nothing moved into place. Once the files start going into place
    the installation finishes (each move is a rename).

    Any thread (file operations only).
*/
class PackInstaller
{
public:
    struct Limits
    {
        juce::int64 maxDownloadBytes = (juce::int64) 1 << 30;
        juce::int64 maxUnpackedBytes = (juce::int64) 4 << 30;
        int maxEntries = 20000;
    };

    /** What the caller may do while an installation runs, called on the installing thread. */
    struct Control
    {
        /** True stops the installation before anything has been moved into place. */
        std::function<bool()> shouldStop;

        /** Called before each entry is unpacked into the staging folder, with its index (tests
            hold an installation open here).
        */
        std::function<void (int entryIndex)> beforeEntry;

        bool stopRequested() const      { return shouldStop != nullptr && shouldStop(); }
    };

    static juce::Result install (const juce::File& zip, const juce::File& userFolder,
                                 const juce::String& sha256, const Limits& limits,
                                 const Control& control = {});

    /** The path (relative, "/"-separated) an entry may be unpacked to; an empty string when the
        entry's name is refused.
    */
    static juce::String checkedEntryPath (const juce::String& entryName);

    /** The folders below the user folder that packs may write into. */
    static const juce::StringArray& contentFolders();

    static constexpr const char* stagingFolderName = ".Pack Staging";
};
