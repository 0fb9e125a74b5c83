#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Installs a ".zip" pack into the user's content folder, whole or not at all, after checking all
    of it. Downloaded packs (the library's install thread) and the archives found in the
    housekeeping folder at start-up go through here alike.

    Refused, with nothing written: a file whose extension is not ".zip", a download or an
    unpacked total above the caps, an unpacked total more than maxRatio times the archive's size
    (above ratioFreeBytes), less free space than the unpacked total plus keepFreeBytes, more
    entries than allowed, a sha256 that does not match the one given (lower-case hex; none given =
    not checked), a symbolic link, two entries of one name (compared ignoring case), an entry
    whose path is absolute, climbs out (".."), uses back-slashes, has a segment that is no legal
    file name (ContentNames) or is not below one of the content folders "Presets", "Samples" or
    "Downloads" (so "Settings", "Library" and the account file are never written), an entry that
    would replace one of the user's own presets ("Presets/<product>/User/..."), an entry that is
    not a file or folder, an entry whose CRC-32 or size differs from the archive's index, or an
    archive that cannot be read.

    Accepted entries are unpacked into a staging folder inside the user folder first (each one no
    larger than its index said), then each file is renamed into place, the file it replaces
    renamed into the staging folder first; when any of them cannot be placed, every file placed
    so far is taken back out and every replaced one restored, so the folder is as it was. Nothing
    is made executable and nothing is run.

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
        juce::int64 maxUnpackedBytes = (juce::int64) 2 << 30;
        int maxEntries = 20000;
        juce::int64 maxRatio = 100;                                // unpacked bytes per archive byte
        juce::int64 ratioFreeBytes = (juce::int64) 16 << 20;       // unpacked totals up to this skip the ratio
        juce::int64 keepFreeBytes = (juce::int64) 256 << 20;       // left free on the volume afterwards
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

        /** Keeps a file already in place that is as new as its entry or newer (the archive
            left entries out instead of replacing what the user changed since).
        */
        bool keepNewerFiles = false;

        bool stopRequested() const      { return shouldStop != nullptr && shouldStop(); }
    };

    static juce::Result install (const juce::File& zip, const juce::File& userFolder,
                                 const juce::String& sha256, const Limits& limits,
                                 const Control& control);

    /** The same, with nothing asked of the caller while it runs. */
    static juce::Result install (const juce::File& zip, const juce::File& userFolder,
                                 const juce::String& sha256, const Limits& limits);

    /** The path (relative, "/"-separated) an entry may be unpacked to; an empty string when the
        entry's name is refused.
    */
    static juce::String checkedEntryPath (const juce::String& entryName);

    /** The folders below the user folder that packs may write into. */
    static const juce::StringArray& contentFolders();

    static constexpr const char* stagingFolderName = ".Pack Staging";
};
