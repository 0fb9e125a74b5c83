/*
 * Installs a zip of content into the user's folder by staging it first and renaming it into place
 * last. install checks the zip and its whole index, unpacks into a fresh staging folder, checks
 * the targets and only then lets commit touch the installed files. The lists paths, index and
 * skipped run parallel to the archive's entries, so one number means the same entry in each. Once
 * the staging folder exists, a failure is carried in one Result that makes the remaining steps
 * pass over, and the staging folder is removed whatever the outcome.
 */
#include "framework/state/PackInstaller.h"

#include "framework/state/ContentNames.h"
#include "framework/state/PresetFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <array>
#include <cstdio>
#include <set>
#include <vector>

namespace
{
    constexpr const char* stoppedMessage = "The installation was stopped";

    //==============================================================================
    /** What the archive's own index (its central directory) says of an entry. */
    struct IndexRecord
    {
        juce::String name;
        // unpackEntry compares this with the CRC-32 of the bytes it really unpacked.
        juce::uint32 crc = 0;
        juce::int64 compressedSize = 0, uncompressedSize = 0;
    };

    juce::uint32 readLE32 (const void* p)    { return juce::ByteOrder::littleEndianInt (p); }
    int readLE16 (const void* p)             { return (int) juce::ByteOrder::littleEndianShort (p); }

    /** The central directory, read the way juce::ZipFile finds it (the end record in the last
        megabyte, the same offset correction), so that each record can be matched with the
        entry the archive reader gives. False when it cannot be read.
    */
    bool readIndex (const juce::File& zip, std::vector<IndexRecord>& records)
    {
        juce::FileInputStream in (zip);

        if (! in.openedOk())
            return false;

        const auto length = in.getTotalLength();
        // The end record takes at least 22 bytes. A file of 2,000,000 bytes is read from 951,402
        // on, while one shorter than the tail is read from 0.
        const auto tailStart = juce::jmax ((juce::int64) 0, length - (1 << 20) - 22);
        juce::MemoryBlock tail;

        if (! in.setPosition (tailStart) || in.readIntoMemoryBlock (tail, (ssize_t) (length - tailStart)) != (size_t) (length - tailStart))
            return false;

        const auto* bytes = static_cast<const char*> (tail.getData());
        juce::int64 end = -1;

        // The search runs backwards from the last place a 22-byte record fits, so the signature
        // nearest the end of the file wins. In a file shorter than 22 bytes pos starts negative,
        // the loop does not run and end stays -1.
        for (auto pos = (juce::int64) tail.getSize() - 22; pos >= 0 && end < 0; --pos)
            if (readLE32 (bytes + pos) == 0x06054b50u)
                end = pos;

        if (end < 0)
            return false;

        // The end record holds the number of entries at byte 10, in 16 bits, and the directory's
        // offset at byte 16.
        const auto numEntries = readLE16 (bytes + end + 10);
        auto offset = (juce::int64) readLE32 (bytes + end + 16);

        // When no record starts at the stated offset but one starts 4 bytes earlier, the earlier
        // place is used: a stated 1000 becomes 996. Offsets below 4 are left alone, as the step
        // back would pass the start of the file.
        if (offset >= 4)
        {
            in.setPosition (offset);

            if ((juce::uint32) in.readInt() != 0x02014b50u)
            {
                in.setPosition (offset - 4);

                if ((juce::uint32) in.readInt() == 0x02014b50u)
                    offset -= 4;
            }
        }

        in.setPosition (offset);

        for (int i = 0; i < numEntries; ++i)
        {
            // A record has 46 fixed bytes, then the name, an extra field and a comment, whose
            // lengths stand at bytes 28, 30 and 32.
            char header[46];

            if (in.read (header, 46) != 46)
                return false;

            const auto nameLength = readLE16 (header + 28);
            juce::MemoryBlock name;

            if (in.readIntoMemoryBlock (name, nameLength) != (size_t) nameLength)
                return false;

            IndexRecord record;
            record.name = juce::String::fromUTF8 (static_cast<const char*> (name.getData()), nameLength);
            record.crc = readLE32 (header + 16);
            // The fields are unsigned 32-bit numbers, so they are widened from unsigned to keep
            // sizes of 2 GB and more positive.
            record.compressedSize = (juce::int64) readLE32 (header + 20);
            record.uncompressedSize = (juce::int64) readLE32 (header + 24);
            records.push_back (record);

            // The stream stands just after the name; skipping the extra field and the comment
            // brings it to the next record. With a name of 12 bytes, an extra field of 24 and no
            // comment, records lie 82 bytes apart.
            in.skipNextBytes (readLE16 (header + 30) + readLE16 (header + 32));
        }

        return true;
    }

    //==============================================================================
    const std::array<juce::uint32, 256>& crcTable()
    {
        // Built on first use; the language makes the initialisation of a local static run once
        // even when threads meet here.
        static const auto table = []
        {
            std::array<juce::uint32, 256> t {};

            for (juce::uint32 i = 0; i < 256; ++i)
            {
                auto c = i;

                // One step for each bit of the index: the register shifts right, and the
                // polynomial is mixed in when a 1 falls out. Entry 128 needs seven plain shifts to
                // become 1, and the eighth step turns it into 0xedb88320.
                for (int k = 0; k < 8; ++k)
                    c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

                t[i] = c;
            }

            return t;
        }();

        return table;
    }

    /** The running CRC-32 (as zip uses it) of a piece, continuing from crc (0 to start). */
    juce::uint32 updateCrc (juce::uint32 crc, const char* data, size_t size)
    {
        const auto& table = crcTable();
        // This inversion undoes the one at the return, so pieces can be chained: feeding "ab" and
        // then "c" gives the same result as "abc" in one call. A start value of 0 becomes a
        // register of all ones.
        crc = ~crc;

        for (size_t i = 0; i < size; ++i)
            crc = table[(crc ^ (juce::uint8) data[i]) & 0xffu] ^ (crc >> 8);

        return ~crc;
    }

    //==============================================================================
    bool passesThroughLink (const juce::File& target, const juce::File& root)
    {
        // Looks at the target and each folder above it, stopping before the root, so the user
        // folder itself may be a link. For a target outside the root the loop ends at once with
        // false; install tests for that case separately.
        for (auto f = target; f != root && f.isAChildOf (root); f = f.getParentDirectory())
            if (f.isSymbolicLink())
                return true;

        return false;
    }

    /** "Presets/<product>/User/...": a file of the user's own pack. */
    bool isInUsersOwnPack (const juce::String& path)
    {
        // "Presets/A/User/x" has the four segments needed, while "Presets/A/User" has three and
        // does not count.
        const auto segments = juce::StringArray::fromTokens (path, "/", {});
        return segments.size() >= 4 && segments[0] == "Presets" && PresetFiles::isUsersOwnPack (segments[2]);
    }

    // Judges the whole archive before anything is unpacked. On success paths holds one checked
    // path for each entry, in the archive's order, and index the matching records; after a failure
    // either may be partly filled.
    juce::Result checkArchive (const juce::File& zip, const juce::ZipFile& archive, const PackInstaller::Limits& limits,
                               juce::StringArray& paths, std::vector<IndexRecord>& index)
    {
        const auto n = archive.getNumEntries();

        if (n == 0)
            return juce::Result::fail ("The pack holds nothing that can be read");

        if (n > limits.maxEntries)
            return juce::Result::fail ("The pack holds too many entries");

        // Records and entries are paired by position, so their counts have to agree.
        if (! readIndex (zip, index) || (int) index.size() != n)
            return juce::Result::fail ("The pack's index cannot be read");

        juce::int64 total = 0;
        std::set<juce::String> files, folders;

        for (int i = 0; i < n; ++i)
        {
            const auto* entry = archive.getEntry (i);
            const auto& record = index[(size_t) i];

            // Unpacking takes the size from the entry and the CRC from the record, so both must
            // describe the same file.
            if (record.name != entry->filename || record.uncompressedSize != entry->uncompressedSize)
                return juce::Result::fail ("The pack's index cannot be read");

            if (entry->isSymbolicLink)
                return juce::Result::fail ("The pack holds a symbolic link: " + entry->filename);

            const auto path = PackInstaller::checkedEntryPath (entry->filename);

            if (path.isEmpty())
                return juce::Result::fail ("The pack writes outside the content folders: " + entry->filename);

            // Two entries of one name would be written into one file (or over each other on a
            // file system that ignores case); a folder may be listed more than once.
            const auto key = path.trimCharactersAtEnd ("/").toLowerCase();

            // A file clashes with a file or a listed folder of the same key, a folder only with a
            // file. "Samples/a/" may be listed twice, but "Samples/A" after it is refused.
            if (files.count (key) > 0 || (! path.endsWithChar ('/') && folders.count (key) > 0))
                return juce::Result::fail ("The pack holds two entries named " + entry->filename);

            (path.endsWithChar ('/') ? folders : files).insert (key);

            // Subtracting from the limit, rather than adding to total, cannot overflow on a huge
            // announced size. With a limit of 100 and 70 already counted, an entry of 31 is
            // refused because only 30 are left.
            if (entry->uncompressedSize < 0 || entry->uncompressedSize > limits.maxUnpackedBytes - total)
                return juce::Result::fail ("The pack unpacks to more than allowed");

            total += entry->uncompressedSize;
            paths.add (path);
        }

        // Packs up to ratioFreeBytes are exempt, as small files may compress very well. The
        // division rounds down: with a maxRatio of 100 and a zip of 1,000 bytes, 99,999 unpacked
        // bytes give 99 and pass, while 100,000 are refused.
        if (total > limits.ratioFreeBytes && total / juce::jmax ((juce::int64) 1, zip.getSize()) >= limits.maxRatio)
            return juce::Result::fail ("The pack unpacks to more than allowed for its size");

        return juce::Result::ok();
    }

    // Called after checkArchive, which has refused negative sizes and held this same sum within
    // maxUnpackedBytes, so it cannot overflow.
    juce::int64 unpackedTotal (const juce::ZipFile& archive)
    {
        juce::int64 total = 0;

        for (int i = 0; i < archive.getNumEntries(); ++i)
            total += archive.getEntry (i)->uncompressedSize;

        return total;
    }

    /** Copies an entry into the staging folder, never more bytes than the index announced, a
        piece at a time so that a stop is seen during a large entry too, and checks its CRC-32.
    */
    juce::Result unpackEntry (juce::ZipFile& archive, int index, const IndexRecord& record, const juce::File& target,
                              const PackInstaller::Control& control)
    {
        constexpr int pieceSize = 1 << 16;
        const auto* entry = archive.getEntry (index);

        // A folder entry carries no data to copy. Its folder may already exist, made for an
        // earlier file inside it, and createDirectory accepts that.
        if (entry->filename.endsWithChar ('/'))
            return target.createDirectory();

        if (! target.getParentDirectory().createDirectory())
            return juce::Result::fail ("Cannot make a folder for " + entry->filename);

        // A fresh file: a stream on an existing one would append to it.
        if (target.exists())
            return juce::Result::fail ("The pack holds two entries named " + entry->filename);

        std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (index));

        if (in == nullptr)
            return juce::Result::fail ("Cannot read " + entry->filename);

        // A failure from here on may leave a partial file, which goes when install deletes the
        // staging folder.
        juce::FileOutputStream out (target);

        if (! out.openedOk())
            return juce::Result::fail ("Cannot write " + entry->filename);

        const auto expected = entry->uncompressedSize;
        juce::HeapBlock<char> piece (pieceSize);
        juce::int64 copied = 0;
        juce::uint32 crc = 0;

        for (;;)
        {
            if (control.stopRequested())
                return juce::Result::fail (stoppedMessage);

            const auto n = in->read (piece.get(), pieceSize);

            // A read error may end the loop just as the end of the data does; the test after the
            // loop tells them apart.
            if (n <= 0)
                break;

            copied += n;

            // Tested before the write, so the piece that passes the announced size is not written
            // at all.
            if (copied > expected)
                return juce::Result::fail ("The pack's entry is damaged: " + entry->filename);

            crc = updateCrc (crc, piece.get(), (size_t) n);

            if (! out.write (piece.get(), (size_t) n))
                return juce::Result::fail ("Cannot write " + entry->filename);
        }

        // Catches an entry that is too short, a stream that stopped with data left, and bytes that
        // differ from the recorded CRC. An empty entry passes with 0 bytes and a CRC of 0.
        if (copied != expected || ! in->isExhausted() || crc != record.crc)
            return juce::Result::fail ("The pack's entry is damaged: " + entry->filename);

        // The stream buffers its writes, so the last of them can still fail here; the status is
        // read only after the flush.
        out.flush();
        return out.getStatus();
    }

    // Renaming moves no data and works within one volume, which is why the staging folder lies
    // under the user folder. Platforms differ on whether a rename replaces an existing file, so
    // commit clears the target first.
    bool renameFile (const juce::File& from, const juce::File& to)
    {
        return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    }

    /** Makes a folder and the missing ones above it, noting each one made (outermost first). */
    bool makeFolders (const juce::File& folder, juce::Array<juce::File>& made)
    {
        juce::Array<juce::File> missing;

        // Climbs until it meets an existing folder. It gives up when something other than a folder
        // is in the way or the top of the file system is reached. For "Samples/A/B" with only
        // "Samples" present, missing becomes "Samples/A", "Samples/A/B".
        for (auto f = folder; ! f.isDirectory(); f = f.getParentDirectory())
        {
            if (f.exists() || f.getParentDirectory() == f)
                return false;

            missing.insert (0, f);
        }

        for (const auto& f : missing)
        {
            if (! f.createDirectory())
                return false;

            // Noted one by one, so that after a failure further down the caller still knows which
            // folders to remove.
            made.add (f);
        }

        return true;
    }

    /** Renames the staged files into place, each replaced file kept in the staging folder until
        all are in; on any failure everything placed is taken back and every replaced file
        restored, so the user folder is as it was.
    */
    juce::Result commit (const juce::StringArray& paths, const juce::Array<bool>& skipped,
                         const juce::File& staging, const juce::File& userFolder)
    {
        // replaced stays an empty File when nothing stood at the target; the roll-back uses that
        // to tell whether there is a file to restore.
        struct Placed { juce::File target, replaced; };
        std::vector<Placed> placed;
        juce::Array<juce::File> madeFolders;
        // Cannot collide with a staged file, since checked paths begin with one of the content
        // folders.
        const auto replacedFolder = staging.getChildFile (".replaced");
        auto result = juce::Result::ok();

        for (int i = 0; i < paths.size() && result.wasOk(); ++i)
        {
            // Folder entries are not installed by themselves: a folder appears in the user folder
            // when a file needs it.
            if (paths[i].endsWithChar ('/') || skipped[i])
                continue;

            const auto target = userFolder.getChildFile (paths[i]);
            const auto source = staging.getChildFile (paths[i]);
            Placed step { target, {} };

            if (! makeFolders (target.getParentDirectory(), madeFolders))
            {
                result = juce::Result::fail ("Cannot install " + paths[i]);
                break;
            }

            if (target.existsAsFile())
            {
                // Keeps the whole relative path, so files of one name from different folders do
                // not meet.
                step.replaced = replacedFolder.getChildFile (paths[i]);

                if (! step.replaced.getParentDirectory().createDirectory() || ! renameFile (target, step.replaced))
                {
                    result = juce::Result::fail ("Cannot install " + paths[i]);
                    break;
                }
            }

            // This step is not in placed yet, so the roll-back below would miss it; its replaced
            // file is put back here.
            if (! renameFile (source, target))
            {
                if (step.replaced != juce::File())
                    renameFile (step.replaced, target);

                result = juce::Result::fail ("Cannot install " + paths[i]);
                break;
            }

            placed.push_back (step);
        }

        if (result.failed())
        {
            // Undone newest first. The new file is deleted before the old one is renamed back, so
            // the rename finds its target free.
            for (auto it = placed.rbegin(); it != placed.rend(); ++it)
            {
                it->target.deleteFile();

                if (it->replaced != juce::File())
                    renameFile (it->replaced, it->target);
            }

            // The list runs from outer to inner folders, so going backwards removes a folder
            // before the one that holds it. Folders made for the step that failed are included.
            for (int i = madeFolders.size(); --i >= 0;)
                madeFolders.getReference (i).deleteFile();   // only when empty
        }

        return result;
    }
}

//==============================================================================
const juce::StringArray& PackInstaller::contentFolders()
{
    static const juce::StringArray folders { "Presets", "Samples", "Downloads" };
    return folders;
}

// Gives the entry's relative path, with a closing "/" for a folder, or an empty string when the
// name is refused.
juce::String PackInstaller::checkedEntryPath (const juce::String& entryName)
{
    // Backslashes and colons separate folders or name drives on Windows, and a leading slash makes
    // a path absolute.
    if (entryName.isEmpty() || entryName.containsChar ('\\') || entryName.startsWithChar ('/')
         || entryName.containsChar (':') || entryName.containsChar (0))
        return {};

    auto segments = juce::StringArray::fromTokens (entryName, "/", {});
    const auto isFolder = entryName.endsWithChar ('/');

    // Splitting "Presets/A/" leaves an empty segment at the end, which is dropped here. An empty
    // one in the middle, as in "Presets//a", is left to the loop below.
    if (isFolder)
        segments.remove (segments.size() - 1);

    // A file has to lie inside a content folder, while a folder entry may be the content folder
    // itself: "Presets/" passes, "Presets" and "readme.txt" do not. The comparison is
    // case-sensitive.
    if (segments.size() < (isFolder ? 1 : 2) || ! contentFolders().contains (segments[0]))
        return {};

    // With "." let through, "Samples/./a" and "Samples/a" would name one file but get two
    // different keys in checkArchive.
    for (const auto& s : segments)
        if (s == "." || ! ContentNames::isLegalSegment (s))
            return {};

    return segments.joinIntoString ("/") + (isFolder ? "/" : "");
}

juce::Result PackInstaller::install (const juce::File& zip, const juce::File& userFolder,
                                     const juce::String& sha256, const Limits& limits)
{
    return install (zip, userFolder, sha256, limits, Control());
}

juce::Result PackInstaller::install (const juce::File& zip, const juce::File& userFolder,
                                     const juce::String& sha256, const Limits& limits, const Control& control)
{
    if (zip.getFileExtension() != ".zip" || ! zip.existsAsFile())
        return juce::Result::fail ("Not a pack: " + zip.getFileName());

    // Comes before the checksum, which has to read the whole file.
    if (zip.getSize() > limits.maxDownloadBytes)
        return juce::Result::fail ("The pack is larger than allowed");

    // An empty sha256 means that no checksum was given, and the comparison is passed over. The
    // computed text is in lower case, so the given one is brought to that form.
    if (sha256.isNotEmpty() && juce::SHA256 (zip).toHexString() != sha256.trim().toLowerCase())
        return juce::Result::fail ("The pack's checksum does not match");

    juce::ZipFile archive (zip);
    juce::StringArray paths;
    std::vector<IndexRecord> index;

    if (const auto checked = checkArchive (zip, archive, limits, paths, index); checked.failed())
        return checked;

    // An unused name keeps this installation apart from another one running or a folder left
    // behind.
    const auto staging = userFolder.getChildFile (stagingFolderName).getNonexistentChildFile ("pack", {}, false);

    if (! staging.createDirectory())
        return juce::Result::fail ("Cannot make the staging folder");

    // From here on failures are kept in result instead of being returned, so that control reaches
    // the clean-up at the end.
    auto result = juce::Result::ok();

    // Replaced files are moved, not copied, so only the unpacked size counts: 300 MB with 100 MB
    // to keep free needs 400 MB.
    if (staging.getBytesFreeOnVolume() < unpackedTotal (archive) + limits.keepFreeBytes)
        result = juce::Result::fail ("There is not enough free space for the pack");

    // Files the user changed since the archive was made may be kept (and then never staged).
    juce::Array<bool> skipped;

    for (int i = 0; i < paths.size(); ++i)
    {
        const auto target = userFolder.getChildFile (paths[i]);
        // A file with exactly the entry's time counts as newer and is kept. Folder entries are
        // never skipped, and each path adds one flag, which keeps the list parallel to paths.
        skipped.add (control.keepNewerFiles && ! paths[i].endsWithChar ('/') && target.existsAsFile()
                      && target.getLastModificationTime() >= archive.getEntry (i)->fileTime);
    }

    for (int i = 0; i < paths.size() && result.wasOk(); ++i)
    {
        // Runs for skipped entries too, and before the stop is tested.
        if (control.beforeEntry != nullptr)
            control.beforeEntry (i);

        if (control.stopRequested())
            result = juce::Result::fail (stoppedMessage);
        else if (! skipped[i])
            result = unpackEntry (archive, i, index[(size_t) i], staging.getChildFile (paths[i]), control);
    }

    // Catches a stop that came during the last entry. Nothing later looks at the control, so once
    // commit begins it is not interrupted.
    if (result.wasOk() && control.stopRequested())
        result = juce::Result::fail (stoppedMessage);

    // Every target checked just before the first one is replaced: no half-installed pack.
    for (int i = 0; i < paths.size() && result.wasOk(); ++i)
    {
        if (skipped[i])
            continue;

        const auto target = userFolder.getChildFile (paths[i]);

        // A link on the way could lead the rename out of the user folder, and a folder standing
        // where a file belongs cannot be replaced by one.
        if (passesThroughLink (target, userFolder) || ! ContentNames::liesInside (target, userFolder)
             || (! paths[i].endsWithChar ('/') && target.isDirectory()))
            result = juce::Result::fail ("Cannot install " + paths[i]);
        else if (! paths[i].endsWithChar ('/') && target.exists() && isInUsersOwnPack (paths[i]))
            result = juce::Result::fail ("The pack would replace your own preset " + paths[i]);
    }

    if (result.wasOk())
        result = commit (paths, skipped, staging, userFolder);

    // The replaced files lie in here too, so this must come after commit has finished or taken
    // everything back. The false keeps the deletion from following links.
    staging.deleteRecursively (false);
    // The parent is shared by all installations and stays while another one still has its folder
    // there.
    staging.getParentDirectory().deleteFile();   // only when empty
    return result;
}
