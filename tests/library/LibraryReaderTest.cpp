/*
 * Puts something that cannot be opened in the place of one library file, then checks that
 * LibraryManager loads the other trees, leaves that entry alone and saves the rest. Each row of
 * the table pairs a maker with its check, and both work out what belongs there from the file they
 * are given, so nothing has to be passed between them. The order within a row matters: write good
 * files, swap one for the obstacle, load, look at the trees, destroy the library, then look at the
 * disk.
 */
#include "library/LibraryReader.h"

#include "framework/state/ValueTreeData.h"
#include "library/LibraryManager.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    /** Something at a library file's name that no one (root included) can open as a file, and
        how to tell afterwards that it is still there as it was.
    */
    struct Unopenable
    {
        const char* label;
        // Names both the entry to replace and the one that the checks on loaded and saved trees
        // skip.
        const char* fileName;
        bool (*make) (const juce::File& at);
        bool (*isIntact) (const juce::File& at);
    };

    bool makeFolder (const juce::File& at)
    {
        // The inner file makes a folder that was deleted and created again, empty, count as
        // changed.
        return at.createDirectory() && at.getChildFile ("inside.txt").replaceWithText ("mine");
    }

    bool folderIntact (const juce::File& at)
    {
        return at.isDirectory() && at.getChildFile ("inside.txt").loadFileAsString() == "mine";
    }

    /** A link to a disk that is not there (as when the library lives on a drive not mounted). */
    juce::String missingDiskPath (const juce::File& at)
    {
        // For U/Library/Samples this gives U/Library/Unmounted Disk/Samples, whose folder the test
        // does not create.
        return at.getParentDirectory().getChildFile ("Unmounted Disk").getChildFile (at.getFileName()).getFullPathName();
    }

    bool makeLinkToMissingDisk (const juce::File& at)
    {
        // symlink does not look at its target, so making a link to a missing path still returns 0.
        return ::symlink (missingDiskPath (at).toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
    }

    bool linkToMissingDiskIntact (const juce::File& at)
    {
        // Reads the link's own text, as following the link would find nothing to compare.
        return at.isSymbolicLink() && at.getNativeLinkedTarget() == missingDiskPath (at);
    }

    bool makeLinkToItself (const juce::File& at)
    {
        // The bare name is resolved in the link's own folder, so Tracks leads to Tracks and
        // opening it fails with too many links.
        return ::symlink (at.getFileName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
    }

    bool linkToItselfIntact (const juce::File& at)
    {
        return at.isSymbolicLink() && at.getNativeLinkedTarget() == at.getFileName();
    }

    juce::ValueTree treeWithOne (const char* type, const char* childType, const juce::String& path)
    {
        juce::ValueTree tree (type);
        juce::ValueTree child (childType);
        child.setProperty ("path", path, nullptr);
        child.setProperty ("name", juce::File (path).getFileNameWithoutExtension(), nullptr);
        tree.appendChild (child, nullptr);
        return tree;
    }
}

//==============================================================================
TEST (LibraryReader, AnUnopenableLibraryFileIsLeftAsItIsAndTheOthersLoadAndAreSaved)
{
    const Unopenable cases[] =
    {
        { "a folder where the tree file belongs", "Samples", makeFolder, folderIntact },
        { "a link to a disk that is not there", "Samples", makeLinkToMissingDisk, linkToMissingDiskIntact },
        { "a link that points at itself", "Tracks", makeLinkToItself, linkToItselfIntact },
        { "the settings as a link to a disk that is not there", "Settings", makeLinkToMissingDisk, linkToMissingDiskIntact },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::TemporaryFile root;
        const auto user = root.getFile().getChildFile ("U");
        const auto folder = user.getChildFile ("Library");
        ASSERT_TRUE (folder.createDirectory());

        // Every tree file holds one record; the packs one a pack.
        const juce::String samplePath ("/music/Kick.wav"), trackPath ("/music/Song.wav");
        ASSERT_TRUE (ValueTreeData::writeFile (treeWithOne ("Samples", "Sample", samplePath), folder.getChildFile ("Samples")));
        ASSERT_TRUE (ValueTreeData::writeFile (treeWithOne ("Tracks", "Track", trackPath), folder.getChildFile ("Tracks")));

        // Packs sit one level deeper than the other records: the root, then a product, then the
        // pack with its id.
        juce::ValueTree packs ("Packs"), product ("Morvel"), pack ("pack");
        pack.setProperty ("id", 3, nullptr);
        pack.setProperty ("name", "Old Friends", nullptr);
        product.appendChild (pack, nullptr);
        packs.appendChild (product, nullptr);
        ASSERT_TRUE (ValueTreeData::writeFile (packs, folder.getChildFile ("Packs")));

        const auto unopenable = folder.getChildFile (c.fileName);
        // The name must be free first, because symlink fails where an entry already exists.
        unopenable.deleteRecursively();
        ASSERT_TRUE (c.make (unopenable));

        {
            // The inner scope destroys the library before the files on disk are checked.
            LibraryManager library ({ user, root.getFile().getChildFile ("C") });
            ASSERT_TRUE (runMessageLoopUntil ([&] { return library.isLoaded() && ! library.isBusy(); }, 20000));

            EXPECT_EQ (library.getPackById ("Morvel", 3)["name"].toString(), "Old Friends");

            // The replaced tree has nothing to load and is skipped; in the Settings row both trees
            // are checked.
            for (const auto& [tree, path] : { std::pair (LibraryManager::Tree::samples, samplePath),
                                              std::pair (LibraryManager::Tree::tracks, trackPath) })
                if (LibraryManager::fileNameOf (tree) != c.fileName)
                    EXPECT_EQ (library.copyTree (tree).getChild (0)["path"].toString(), path);
        }

        // At exit: the unopenable one untouched (no empty tree in its place), the others saved.
        EXPECT_TRUE (c.isIntact (unopenable));

        // The test wrote no Presets, AudioPacks or Settings, so a valid tree there shows that the
        // library saved it.
        for (const auto* name : { "Samples", "Tracks", "Presets", "Packs", "AudioPacks", "Settings" })
            if (juce::String (name) != c.fileName)
                EXPECT_TRUE (ValueTreeData::readFile (folder.getChildFile (name)).isValid()) << name;

        // An empty Packs tree would pass the check above, so the record itself is read back.
        EXPECT_EQ (ValueTreeData::readFile (folder.getChildFile ("Packs")).getChild (0).getChild (0)["name"].toString(), "Old Friends");
        root.getFile().deleteRecursively();
    }
}
