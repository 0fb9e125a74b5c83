/*
 * Installs a zip pack into the user folder in stages, so that a bad pack is refused before a user
 * file is touched. install checks the zip itself, then checkArchive vets the entries by their
 * headers, unpackEntry writes them to a staging folder, the targets are checked, and the files are
 * renamed into place. The path list made by checkArchive drives the later stages.
 */
#include "library/PackInstaller.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdio>

namespace
{
    // Looks at the target and each folder above it up to, but not including, root. With Presets
    // itself a link, Presets/A/x.sfz gives true, since a rename there would land wherever the link
    // points.
    bool passesThroughLink (const juce::File& target, const juce::File& root)
    {
        for (auto f = target; f != root && f.isAChildOf (root); f = f.getParentDirectory())
            if (f.isSymbolicLink())
                return true;

        return false;
    }

    juce::Result checkArchive (const juce::ZipFile& archive, const PackInstaller::Limits& limits,
                               juce::StringArray& paths)
    {
        const auto n = archive.getNumEntries();

        if (n == 0)
            return juce::Result::fail ("The pack holds nothing that can be read");

        if (n > limits.maxEntries)
            return juce::Result::fail ("The pack holds too many entries");

        juce::int64 total = 0;

        for (int i = 0; i < n; ++i)
        {
            const auto* entry = archive.getEntry (i);

            if (entry->isSymbolicLink)
                return juce::Result::fail ("The pack holds a symbolic link: " + entry->filename);

            const auto path = PackInstaller::checkedEntryPath (entry->filename);

            if (path.isEmpty())
                return juce::Result::fail ("The pack writes outside the content folders: " + entry->filename);

            // Compared with what is left of the allowance, so the sum cannot overflow on a huge
            // announced size. With 100 bytes allowed and 70 counted so far, an entry of 40 is
            // refused because 40 is more than 30.
            if (entry->uncompressedSize < 0 || entry->uncompressedSize > limits.maxUnpackedBytes - total)
                return juce::Result::fail ("The pack unpacks to more than allowed");

            total += entry->uncompressedSize;
            // One path per entry in archive order: install relies on paths[i] belonging to entry
            // i.
            paths.add (path);
        }

        return juce::Result::ok();
    }

    constexpr const char* stoppedMessage = "The installation was stopped";

    /** Copies an entry into the staging folder, never more bytes than its header announced, a
        piece at a time so that a stop is seen during a large entry too.
    */
    juce::Result unpackEntry (juce::ZipFile& archive, int index, const juce::File& target,
                              const PackInstaller::Control& control)
    {
        constexpr int pieceSize = 1 << 16;
        const auto* entry = archive.getEntry (index);

        if (entry->filename.endsWithChar ('/'))
            return target.createDirectory();

        if (! target.getParentDirectory().createDirectory())
            return juce::Result::fail ("Cannot make a folder for " + entry->filename);

        std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (index));

        if (in == nullptr)
            return juce::Result::fail ("Cannot read " + entry->filename);

        juce::FileOutputStream out (target);

        if (! out.openedOk())
            return juce::Result::fail ("Cannot write " + entry->filename);

        const auto expected = entry->uncompressedSize;
        juce::HeapBlock<char> piece (pieceSize);
        juce::int64 copied = 0;

        for (;;)
        {
            if (control.stopRequested())
                return juce::Result::fail (stoppedMessage);

            const auto n = in->read (piece.get(), pieceSize);

            // The end of the data and a read error both leave the loop here; the comparison with
            // the announced size below catches an entry that came up short.
            if (n <= 0)
                break;

            copied += n;

            // Tested before the write, so an entry that unpacks to more than announced does not
            // put the surplus on disk.
            if (copied > expected)
                return juce::Result::fail ("The pack's entry is damaged: " + entry->filename);

            if (! out.write (piece.get(), (size_t) n))
                return juce::Result::fail ("Cannot write " + entry->filename);
        }

        if (copied != expected || ! in->isExhausted())
            return juce::Result::fail ("The pack's entry is damaged: " + entry->filename);

        out.flush();
        return out.getStatus();
    }
}

const juce::StringArray& PackInstaller::contentFolders()
{
    static const juce::StringArray folders { "Presets", "Samples", "Downloads" };
    return folders;
}

juce::String PackInstaller::checkedEntryPath (const juce::String& entryName)
{
    if (entryName.isEmpty() || entryName.containsChar ('\\') || entryName.startsWithChar ('/')
         || entryName.containsChar (':') || entryName.containsChar (0))
        return {};

    auto segments = juce::StringArray::fromTokens (entryName, "/", {});
    const auto isFolder = entryName.endsWithChar ('/');

    if (isFolder)
        segments.remove (segments.size() - 1);

    // A file needs a folder above it: "Presets/x.sfz" passes, a file named just "Presets" is
    // refused, and "Presets/" is allowed as a folder. The first segment is compared with case, so
    // "presets/x.sfz" is refused.
    if (segments.size() < (isFolder ? 1 : 2) || ! contentFolders().contains (segments[0]))
        return {};

    for (const auto& s : segments)
        if (s.isEmpty() || s == "." || s == "..")
            return {};

    return segments.joinIntoString ("/") + (isFolder ? "/" : "");
}

juce::Result PackInstaller::install (const juce::File& zip, const juce::File& userFolder,
                                     const juce::String& sha256, const Limits& limits, const Control& control)
{
    if (zip.getFileExtension() != ".zip" || ! zip.existsAsFile())
        return juce::Result::fail ("Not a pack: " + zip.getFileName());

    if (zip.getSize() > limits.maxDownloadBytes)
        return juce::Result::fail ("The pack is larger than allowed");

    // Compared only when a checksum is given. toHexString gives lower-case digits, hence the
    // lowering of the expected text. The size is checked earlier, so an oversized file is not
    // hashed.
    if (sha256.isNotEmpty() && juce::SHA256 (zip).toHexString() != sha256.trim().toLowerCase())
        return juce::Result::fail ("The pack's checksum does not match");

    juce::ZipFile archive (zip);
    juce::StringArray paths;

    if (const auto checked = checkArchive (archive, limits, paths); checked.failed())
        return checked;

    // Staged below the user folder, so the later renames normally stay on one file system, and
    // under an unused name, so nothing already there is mixed in.
    const auto staging = userFolder.getChildFile (stagingFolderName).getNonexistentChildFile ("pack", {}, false);

    if (! staging.createDirectory())
        return juce::Result::fail ("Cannot make the staging folder");

    // The first failure makes the remaining loops fall through to the clean-up at the end.
    auto result = juce::Result::ok();

    for (int i = 0; i < paths.size() && result.wasOk(); ++i)
    {
        if (control.beforeEntry != nullptr)
            control.beforeEntry (i);

        result = control.stopRequested() ? juce::Result::fail (stoppedMessage)
                                         : unpackEntry (archive, i, staging.getChildFile (paths[i]), control);
    }

    // Last point at which a stop is seen: from here on the pack goes into place without asking
    // again.
    if (result.wasOk() && control.stopRequested())
        result = juce::Result::fail (stoppedMessage);

    // Every target checked before the first one is replaced: no half-installed pack.
    for (int i = 0; i < paths.size() && result.wasOk(); ++i)
    {
        const auto target = userFolder.getChildFile (paths[i]);

        if (passesThroughLink (target, userFolder) || (! paths[i].endsWithChar ('/') && target.isDirectory()))
            result = juce::Result::fail ("Cannot install " + paths[i]);
    }

    // Into place: each file renamed over its target (atomic on one file system).
    for (int i = 0; i < paths.size() && result.wasOk(); ++i)
    {
        if (paths[i].endsWithChar ('/'))
            continue;

        const auto target = userFolder.getChildFile (paths[i]);
        const auto source = staging.getChildFile (paths[i]);

        if (! target.getParentDirectory().createDirectory()
             || std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            result = juce::Result::fail ("Cannot install " + paths[i]);
    }

    // Reached after success and failure alike; false keeps the deletion from following links.
    staging.deleteRecursively (false);
    staging.getParentDirectory().deleteFile();   // only when empty
    return result;
}
