/*
 * Checks how preset entries, preset files and the shared content library are kept in step. Records
 * and files are merged into a processor's presetsTree, loose files are moved into pack folders,
 * and a searcher scans the folders and completes the library's entries. For a master processor,
 * presetsTree is the library's own tree for the product, so the tests hold the library's lock
 * while they read or change that tree directly. Searcher work may finish on other threads, so
 * tests that start it wait by running the message loop and take the lock only afterwards.
 */
#include "framework/processor/PresetSearcher.h"
#include "framework/state/StateTestSupport.h"

#include "framework/state/ContentServices.h"
#include "framework/state/Notifications.h"
#include "support/RedirectedHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // The processor, the files and the library's tree all use this name; a record that carries
    // another product, or none, is ignored by the merge.
    const juce::String product { "Preset List Product" };

    using Properties = std::vector<std::pair<const char*, juce::var>>;

    // The null passed to setProperty() means that no undo step is recorded. A later property with
    // the same name overwrites an earlier one.
    juce::ValueTree makeTree (const char* type, const Properties& properties)
    {
        juce::ValueTree tree (type);

        for (const auto& [name, value] : properties)
            tree.setProperty (name, value, nullptr);

        return tree;
    }

    ContentLibrary& library()
    {
        return *MySharedData::getInstance()->getLibraryManager();
    }

    // A ValueTree is a handle to shared data, so changes made through the returned tree change the
    // library itself. Callers that do so take the library's lock first.
    juce::ValueTree libraryPresets()
    {
        return library().getProductPresets (product);
    }

    /** The processor's entries and the library's tree of the product, emptied around each test. */
    struct PresetListsTest : public ::testing::Test
    {
        // Declared before the processor, so it is built first and destroyed last: the folders
        // outlive the processor that works in them.
        AppDataFolders folders;
        NamedProcessor processor { product };

        juce::File userFolder() const     { return PresetFiles::getUserPresetsFolder().getChildFile (product); }

        ~PresetListsTest() override
        {
            // The order matters: workers stop first, so none can add entries after the clearing
            // and none is waited for while the lock is held. The library is reached through a
            // shared instance, so entries left in it would show up in the next test.
            processor.stopWorkerThreads();
            const juce::ScopedLock sl (library().getLock());
            libraryPresets().removeAllChildren (nullptr);
        }

        juce::ValueTree entryNamed (const juce::String& name)
        {
            const juce::ScopedLock sl (library().getLock());
            // The name must match exactly, case included. Without a match the returned tree is
            // invalid, which the tests use to check that an entry is absent.
            return processor.presetsTree.getChildWithProperty ("name", name);
        }

        /** Writes a preset file of the product with the given root properties. */
        static juce::File writePresetFile (const juce::File& file, const Properties& properties)
        {
            // The product is set after the caller's properties, so it wins over any product given
            // there. The empty "asset" and "state" children let tests see which child reaches an
            // entry: the asset does, the state does not.
            auto preset = makeTree ("Preset", properties);
            preset.setProperty ("product_name", product, nullptr);
            preset.appendChild (juce::ValueTree ("asset"), nullptr);
            preset.appendChild (juce::ValueTree ("state"), nullptr);
            file.getParentDirectory().createDirectory();
            preset.createXml()->writeTo (file);
            return file;
        }
    };

    juce::StringArray fileNamesIn (const juce::File& folder)
    {
        juce::StringArray names;

        // Only the folder itself is searched, not its subfolders.
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());

        names.sort (true);
        return names;
    }
}

//==============================================================================
TEST_F (PresetListsTest, RecordsMergeIntoEntriesByTheMergeRules)
{
    // One merge: the entry present before, the record merged into it, and what the entry must and
    // must not hold afterwards. The flag tells whether the record comes from the store or from a
    // file, which changes what is accepted.
    struct Case
    {
        const char* what;
        Properties entry;          // empty: no entry before the merge
        Properties record;
        bool fromStore;
        Properties expected;       // empty: no entry after the merge
        std::vector<const char*> absent;
    };

    const juce::var none;
    // The entry present before the merge is named "Warm Pad". A record "warm pad" with id 7
    // matches it by name, replaces id 5 and drops the old author; "warm_pad" counts as another
    // name here, so id 5 stays. Ownership is taken from a store record only, and only to turn it
    // on.
    const Case cases[] =
    {
        { "a store record without an id is ignored", {},
          { { "name", "Warm Pad" }, { "product_name", product }, { "pack", "Keys" } }, true, {}, {} },
        { "the same record from a file is merged", {},
          { { "name", "Warm Pad" }, { "product_name", product }, { "pack", "Keys" } }, false, { { "pack", "Keys" } }, { "id" } },
        { "another product's record is ignored", {},
          { { "name", "Warm Pad" }, { "product_name", "Other" }, { "id", 3 } }, true, {}, {} },
        { "a record without a product is ignored", {},
          { { "name", "Warm Pad" }, { "id", 3 } }, true, {}, {} },
        { "another id with the name in another case replaces the entry",
          { { "id", 5 }, { "pack", "Old" }, { "author", "Ann" } },
          { { "name", "warm pad" }, { "product_name", product }, { "id", 7 }, { "pack", "New" } }, true,
          { { "id", 7 }, { "pack", "New" }, { "name", "Warm Pad" } }, { "author" } },
        { "another id with another name changes nothing",
          { { "id", 5 }, { "pack", "Old" } },
          { { "name", "warm_pad" }, { "product_name", product }, { "id", 7 }, { "pack", "New" } }, true,
          { { "id", 5 }, { "pack", "Old" } }, {} },
        { "a store record's owned false never clears owned true",
          { { "id", 5 }, { "owned", true } },
          { { "name", "Warm Pad" }, { "product_name", product }, { "id", 5 }, { "owned", false } }, true,
          { { "owned", true } }, {} },
        { "a store record's owned true sets it", { { "id", 5 } },
          { { "name", "Warm Pad" }, { "product_name", product }, { "id", 5 }, { "owned", true } }, true,
          { { "owned", true } }, {} },
        { "a file's owned is never taken", {},
          { { "name", "Warm Pad" }, { "product_name", product }, { "owned", true } }, false,
          { { "name", "Warm Pad" } }, { "owned" } },
        { "state, dirty and a preset download link are skipped, a store path too", {},
          { { "name", "Warm Pad" }, { "product_name", product }, { "id", 9 }, { "state", "x" }, { "dirty", false },
            { "download_link", "https://store/Warm Pad.fx" }, { "path", "/etc/passwd" } }, true,
          { { "id", 9 } }, { "state", "dirty", "download_link", "path" } },
        { "another download link is copied", {},
          { { "name", "Warm Pad" }, { "product_name", product }, { "id", 9 }, { "download_link", "https://store/a.wav" } }, true,
          { { "download_link", "https://store/a.wav" } }, {} },
        { "a record id of -1 is never written", {},
          { { "name", "Warm Pad" }, { "product_name", product }, { "id", -1 }, { "pack", "Keys" } }, true,
          { { "pack", "Keys" } }, { "id" } },
        { "the seven dropped keys are removed",
          { { "group", "g" }, { "userEmail", "a@b" } },
          { { "name", "Warm Pad" }, { "product_name", product }, { "presetGroup", "1" }, { "preset_group", "2" },
            { "pluginVersion", "3" }, { "quaymart_asset_id", "4" }, { "quaymart_producer_name", "5" }, { "author", "Ann" } }, false,
          { { "author", "Ann" } },
          { "presetGroup", "preset_group", "group", "userEmail", "pluginVersion", "quaymart_asset_id", "quaymart_producer_name" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty tree, so the check for exactly one child also catches a
        // merge that adds a second entry beside the old one.
        processor.presetsTree.removeAllChildren (nullptr);

        if (! c.entry.empty())
        {
            auto entry = makeTree ("Preset", c.entry);
            // The name is added here for each case that has an entry, so the table leaves it out.
            entry.setProperty ("name", "Warm Pad", nullptr);
            processor.presetsTree.appendChild (entry, nullptr);
        }

        processor.updatePresetEntry (makeTree ("preset", c.record), c.fromStore);
        const auto entry = entryNamed ("Warm Pad");

        // An empty list of expected properties means that no entry may exist, so there is nothing
        // further to look into.
        if (c.expected.empty())
        {
            EXPECT_FALSE (entry.isValid());
            continue;
        }

        ASSERT_TRUE (entry.isValid());
        EXPECT_EQ (processor.presetsTree.getNumChildren(), 1);

        // Values are compared as text, so a number and the same number stored as a string pass
        // alike; the stored type is not checked.
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ (entry[name].toString(), value.toString()) << name;

        for (const auto* name : c.absent)
            EXPECT_FALSE (entry.hasProperty (name)) << name;
    }
}

TEST_F (PresetListsTest, RecordsFromAnotherThreadAreMergedOnTheMessageThread)
{
    const auto record = makeTree ("preset", { { "name", "Warm Pad" }, { "product_name", product }, { "id", 4 }, { "pack", "Keys" } });

    std::thread worker ([&] { processor.updatePresetEntry (record, true); });
    // The record is captured by reference, and joining here keeps it alive for the call. The merge
    // itself is still to come when the worker has ended.
    worker.join();

    // The message loop has not run since the call, so the entry must still be missing; it appears
    // only once the loop delivers the merge.
    EXPECT_FALSE (entryNamed ("Warm Pad").isValid());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return entryNamed ("Warm Pad").isValid(); }));
    EXPECT_EQ (entryNamed ("Warm Pad")["pack"].toString(), "Keys");
}

TEST_F (PresetListsTest, ANameDifferingFromTheLoadedPresetsOnlyInCaseGivesTheLoadedPresetsEntry)
{
    // The loaded preset's name is what the lookups below are compared with; its entry is made by
    // the first getPresetEntry() call.
    processor.metaTree.setProperty ("name", "WARM PAD", nullptr);
    auto loaded = processor.getPresetEntry ("WARM PAD");

    // An underscore is treated like a space here as well, so "warm_pad" also gives the loaded
    // preset's entry. "Cold Pad" is unrelated and gets an entry of its own.
    const std::pair<const char*, bool> cases[] = { { "warm pad", true }, { "Warm Pad", true }, { "warm_pad", true },
                                                   { "WARM PAD", true }, { "Cold Pad", false } };

    for (const auto& [name, givesLoaded] : cases)
    {
        SCOPED_TRACE (name);
        const auto before = processor.presetsTree.getNumChildren();
        const auto entry = processor.getPresetEntry (name);

        // Comparing two ValueTrees tests whether they are the same node, not whether their
        // contents are equal. The child count then shows that a known name adds nothing and an
        // unknown one adds exactly one.
        EXPECT_EQ (entry == loaded, givesLoaded);
        EXPECT_EQ (processor.presetsTree.getNumChildren(), before + (givesLoaded ? 0 : 1));
        EXPECT_EQ (entry.getType().toString(), "Preset");
    }
}

//==============================================================================
TEST_F (PresetListsTest, TheFolderScanGivesFilesTheirProperNamesAndNeverDeletesADistinctPreset)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;   // file name, contents marker
        juce::StringArray expectedFiles, expectedNames;
    };

    // Take the last case: "lead.fx" should be called "Lead.fx", but that file exists with other
    // contents and "Lead 2.fx" is taken too, so it becomes "Lead 3.fx". Had the contents been
    // equal, the copy would have gone instead. Pairs that differ only in case need a file system
    // that keeps them as two files.
    const Case cases[] =
    {
        { "an improper name is corrected", { { "warm_pad.fx", "a" } }, { "Warm Pad.fx" }, { "Warm Pad" } },
        { "a byte-identical copy goes", { { "bass_line.fx", "a" }, { "Bass Line.fx", "a" } }, { "Bass Line.fx" }, { "Bass Line" } },
        { "a distinct preset gets a number", { { "bass_line.fx", "a" }, { "Bass Line.fx", "b" } },
          { "Bass Line 2.fx", "Bass Line.fx" }, { "Bass Line", "Bass Line 2" } },
        { "names differing only in case are both kept", { { "piano.fx", "a" }, { "Piano.fx", "b" } },
          { "Piano 2.fx", "Piano.fx" }, { "Piano", "Piano 2" } },
        { "numbers already taken are passed over", { { "lead.fx", "a" }, { "Lead.fx", "b" }, { "Lead 2.fx", "c" } },
          { "Lead 2.fx", "Lead 3.fx", "Lead.fx" }, { "Lead", "Lead 2", "Lead 3" } },
    };

    // The searcher is asked for only after this call. From here on presetsTree is the library's
    // tree, so emptying the library between cases empties the processor's entries too.
    processor.setAsMasterProcessor (true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AppDataFolders::clear();
        // Names, files and entries of the previous case must all go, or its names could count as
        // taken and shift the numbers.
        processor.presetNames.clear();
        {
            const juce::ScopedLock sl (library().getLock());
            libraryPresets().removeAllChildren (nullptr);
        }

        const auto pack = userFolder().getChildFile ("Keys");

        // The files get no name property, so the expected names can only come from the file names.
        // The marker decides whether two files are byte-identical ("a" and "a") or distinct ("a"
        // and "b").
        for (const auto& [name, marker] : c.files)
            writePresetFile (pack.getChildFile (name), { { "marker", marker } });

        ASSERT_TRUE (processor.getPresetSearcher()->rescanNow());

        EXPECT_EQ (fileNamesIn (pack), c.expectedFiles);
        EXPECT_EQ (processor.getPresetNameList(), c.expectedNames);

        const juce::ScopedLock sl (library().getLock());
        // Same node, not just equal contents: the scan must not give the master a tree of its own.
        EXPECT_TRUE (processor.presetsTree == libraryPresets());
        EXPECT_EQ (processor.presetsTree.getNumChildren(), c.expectedNames.size());

        for (const auto& name : c.expectedNames)
        {
            const auto entry = processor.presetsTree.getChildWithProperty ("name", name);
            ASSERT_TRUE (entry.isValid()) << name;
            // A renamed file must have its new location in the entry; a path that still used the
            // old name would point to nothing.
            EXPECT_TRUE (juce::File (entry["path"].toString()).existsAsFile()) << name;
            EXPECT_EQ (entry["pack"].toString(), "Keys");
        }
    }
}

TEST_F (PresetListsTest, AnImportedFileMovesIntoItsPackFolderInsideTheUserFolder)
{
    struct Case
    {
        const char* what;
        Properties properties;
        const char* expectedFolder;
    };

    // A null folder leaves the exact name open and checks only where the file lands. A pack made
    // of dots alone gives no usable folder name and falls back to "User", as does a missing pack.
    const Case cases[] =
    {
        { "a pack", { { "name", "Warm Pad" }, { "pack", "Bass" } }, "Bass" },
        { "no pack", { { "name", "Warm Pad" } }, "User" },
        { "a pack that would leave the folder", { { "name", "Warm Pad" }, { "pack", "../../Escaped" } }, nullptr },
        { "a pack of dots", { { "name", "Warm Pad" }, { "pack", ".." } }, "User" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AppDataFolders::clear();
        processor.presetsTree.removeAllChildren (nullptr);
        processor.presetNames.clear();

        // The file starts directly in the product's user folder, outside any pack, and must be
        // gone from there after the move.
        const auto loose = writePresetFile (userFolder().getChildFile ("Warm Pad.fx"), c.properties);
        const auto filed = processor.filePresetIntoPack (loose);

        ASSERT_TRUE (filed.existsAsFile());
        EXPECT_FALSE (loose.existsAsFile());
        // Going up two levels must end at the user folder: the file lies exactly one folder deep,
        // so "../../Escaped" neither climbs out nor creates nested folders.
        EXPECT_EQ (filed.getParentDirectory().getParentDirectory(), userFolder());

        if (c.expectedFolder != nullptr)
            EXPECT_EQ (filed.getParentDirectory().getFileName(), juce::String (c.expectedFolder));

        EXPECT_EQ (processor.getPresetNameList(), juce::StringArray ("Warm Pad"));
        EXPECT_EQ (entryNamed ("Warm Pad")["path"].toString(), filed.getFullPathName());
    }
}

TEST_F (PresetListsTest, AnUnreadableFileIsMovedAsideAndItsEntryRemoved)
{
    const auto file = userFolder().getChildFile ("Keys").getChildFile ("Broken.fx");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("this is not a preset <<<");
    // The entry is made beforehand, so that its absence at the end shows a removal and not just
    // that none was added.
    processor.getPresetEntry ("Broken");

    // A default File is the sign of failure. The contents are not lost: the file stays in its
    // folder with ".unreadable" added to its name.
    EXPECT_EQ (processor.filePresetIntoPack (file), juce::File());

    EXPECT_FALSE (file.existsAsFile());
    EXPECT_TRUE (file.getSiblingFile ("Broken.fx.unreadable").existsAsFile());
    EXPECT_FALSE (entryNamed ("Broken").isValid());
}

TEST_F (PresetListsTest, AFilesOwnershipNeverReachesItsEntry)
{
    const auto file = writePresetFile (userFolder().getChildFile ("Keys").getChildFile ("Warm Pad.fx"),
                                       { { "name", "Warm Pad" }, { "owned", "1" }, { "pack", "Keys" } });

    ASSERT_TRUE (processor.filePresetIntoPack (file).existsAsFile());
    const auto entry = entryNamed ("Warm Pad");

    ASSERT_TRUE (entry.isValid());
    // The file says it is owned, but the entry must not repeat that. The file's "state" child
    // stays out of the entry as well.
    EXPECT_FALSE (entry.hasProperty ("owned"));
    EXPECT_FALSE (entry.getChildWithName ("state").isValid());
}

//==============================================================================
TEST_F (PresetListsTest, TheLibraryCompletionFillsEntriesFromFilesAndCleansUp)
{
    const auto packFolder = userFolder().getChildFile ("Keys");
    // This file lies in a pack folder named like the product, inside the user folder; completion
    // removes both the entry and the file. The one made next lies in the temp folder, and only its
    // entry may go.
    const auto productPackFile = writePresetFile (userFolder().getChildFile (product).getChildFile ("Old.fx"), { { "name", "Old" } });
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("outside", ".fx");
    outside.replaceWithText ("keep me");
    writePresetFile (packFolder.getChildFile ("Warm Pad.fx"), { { "name", "Warm Pad" }, { "author", "Ann" }, { "owned", "1" } });

    struct Row { Properties properties; bool stays; };

    // Duplicates are judged by name, ignoring case, within one pack. Of "Dup" and "dup" in "Keys"
    // the later row stays, while "Dup" in "Pads" is separate. Of the two "Twin" rows the one with
    // an id stays although it comes first. Rows without a name, or with neither id nor path and no
    // matching file, go.
    const Row rows[] =
    {
        { { { "name", "Old" }, { "pack", product }, { "path", productPackFile.getFullPathName() } }, false },
        { { { "name", "Outside" }, { "pack", product }, { "path", outside.getFullPathName() } }, false },
        { { { "name", "" }, { "id", 1 } }, false },
        { { { "name", "No Id Nor Path" }, { "pack", "Keys" } }, false },
        { { { "name", "Dup" }, { "pack", "Keys" }, { "id", 2 }, { "marker", "first" } }, false },
        { { { "name", "dup" }, { "pack", "Keys" }, { "id", 3 }, { "marker", "last" } }, true },
        { { { "name", "Dup" }, { "pack", "Pads" }, { "id", 4 }, { "marker", "other pack" } }, true },
        { { { "name", "Keep" }, { "id", 5 }, { "state", "big" }, { "marker", "keep" } }, true },
        { { { "name", "Twin" }, { "pack", "Keys" }, { "id", 6 }, { "marker", "twin with id" } }, true },
        { { { "name", "Twin" }, { "pack", "Keys" }, { "marker", "twin with nothing" } }, false },
        { { { "name", "Warm Pad" }, { "marker", "from file" } }, true },
    };

    {
        const juce::ScopedLock sl (library().getLock());
        auto tree = libraryPresets();

        for (const auto& row : rows)
            tree.appendChild (makeTree ("Preset", row.properties), nullptr);
    }

    processor.setAsMasterProcessor (true);
    auto* searcher = processor.getPresetSearcher();
    // A trigger may be refused at first, so it is repeated until it starts or the completion is
    // already done.
    runMessageLoopUntil ([&] { return searcher->triggerLibraryCompletion() || searcher->isLibraryCompleted(); });
    // Completed alone is not enough: the searcher must also be idle before its results are read.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return searcher->isLibraryCompleted() && ! searcher->isBusy(); }, 20000));

    // Taken only after the wait; held during it, the lock would stop any other thread that needs
    // the library.
    const juce::ScopedLock sl (library().getLock());
    const auto tree = libraryPresets();
    juce::StringArray markers;

    for (const auto& entry : tree)
        markers.add (entry["marker"].toString());

    // Markers come in tree order, so this checks which rows stay and also that they keep their
    // order.
    EXPECT_EQ (markers, juce::StringArray ({ "last", "other pack", "keep", "twin with id", "from file" }));
    EXPECT_FALSE (tree.getChildWithProperty ("marker", "keep").hasProperty ("state"));

    // This row began with just a name and a marker, so the author, the pack and the asset child
    // must have come from the file. Ownership is again left behind.
    const auto completed = tree.getChildWithProperty ("marker", "from file");
    EXPECT_EQ (completed["author"].toString(), "Ann");
    EXPECT_EQ (completed["pack"].toString(), "Keys");
    EXPECT_FALSE (completed.hasProperty ("owned"));
    EXPECT_TRUE (completed.getChildWithName ("asset").isValid());

    // Deleting is limited by place: the file inside the user folder goes, the one outside survives
    // even though an entry pointed to it.
    EXPECT_FALSE (productPackFile.existsAsFile());
    EXPECT_TRUE (outside.existsAsFile());
    outside.deleteFile();
}

//==============================================================================
// A pack name read from a loose preset file is made one legal folder of the product; a "~" never
// leads into a home folder.
TEST_F (PresetListsTest, ALoosePresetIsFiledIntoALegalPackFolderWhateverItsPackSays)
{
    RedirectedHome home;

    struct Case { const char* pack; const char* expectedFolder; };

    // Characters that cannot stay are dropped, not turned into folders: "a/b" gives "ab" and
    // "~root" gives "root". "~/.." leaves nothing usable and falls back to "User". "CON" is a
    // reserved device name on Windows, so it gets an underscore.
    const Case cases[] =
    {
        { "~", "User" },
        { "~root", "root" },
        { "~/..", "User" },
        { "CON", "CON_" },
        { "", "User" },
        { "a/b", "ab" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pack);
        AppDataFolders::clear();
        processor.presetsTree.removeAllChildren (nullptr);
        processor.presetNames.clear();

        const auto loose = writePresetFile (userFolder().getChildFile ("Warm Pad.fx"), { { "name", "Warm Pad" }, { "pack", c.pack } });
        const auto filed = processor.filePresetIntoPack (loose);

        // The whole path is compared, so a file with the right folder name in the wrong place
        // fails. The next checks look at the places a "~" could lead to: the redirected home and
        // root's home folder.
        EXPECT_EQ (filed, userFolder().getChildFile (c.expectedFolder).getChildFile ("Warm Pad.fx"));
        EXPECT_TRUE (filed.existsAsFile());
        EXPECT_TRUE (home.written().isEmpty()) << home.written().joinIntoString (", ");
        EXPECT_FALSE (juce::File ("/root/Warm Pad.fx").exists());
    }
}

// Presets that would crash or stall the parser at every start: the scan sets each aside (never
// read at a start again), tells the user once, and completes the good ones.
TEST_F (PresetListsTest, AHostilePresetIsSetAsideOnceAndTheUserToldOnce)
{
    juce::StringArray notifications;
    // The sink keeps a reference to the local list, so it has to be taken out before the test
    // returns.
    setNotificationSink ([&notifications] (const juce::String& text) { notifications.add (text); });

    const auto packFolder = userFolder().getChildFile ("Keys");
    packFolder.createDirectory();

    // A million nested elements, all properly closed, so that depth is the only thing wrong with
    // this text.
    const auto deep = juce::String::repeatedString ("<a>", 1000000) + juce::String::repeatedString ("</a>", 1000000);
    // Each level multiplies by ten: a is 10 characters, b is 100, c is 1000, so the short author
    // attribute grows when it is expanded.
    const auto entities = juce::String ("<?xml version=\"1.0\"?><!DOCTYPE Preset [<!ENTITY a \"aaaaaaaaaa\">"
                                        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>")
                           + "<Preset name=\"Entities\" author=\"&c;\"><state/></Preset>";

    struct Case { const char* name; juce::String text; };

    // The first 3000 characters of the deep text are 1000 opening tags without a closing one, here
    // behind an attribute that itself contains tags. The last text ends in the middle of a tag.
    const Case hostile[] =
    {
        { "Deep", "<Preset name=\"Deep\"><state>" + deep + "</state></Preset>" },
        { "Deep Attributes", "<Preset name=\"Deep Attributes\" note=\"<a><a><a>\"><state>" + deep.substring (0, 3000) + "</state></Preset>" },
        { "Entities", entities },
        { "Cut Short", "<Preset name=\"Cut Short\"><state><a" },
    };

    {
        const juce::ScopedLock sl (library().getLock());
        auto tree = libraryPresets();

        for (const auto& c : hostile)
        {
            // Each file gets an entry with just its name, which gives the completion a reason to
            // read the file.
            packFolder.getChildFile (juce::String (c.name) + ".fx").replaceWithText (c.text);
            tree.appendChild (makeTree ("Preset", { { "name", c.name } }), nullptr);
        }

        tree.appendChild (makeTree ("Preset", { { "name", "Warm Pad" } }), nullptr);
    }

    writePresetFile (packFolder.getChildFile ("Warm Pad.fx"), { { "name", "Warm Pad" }, { "author", "Ann" } });

    // Runs one whole start for the given processor, so the first and the second start go through
    // the same steps. Gives false when the completion does not end in time.
    const auto complete = [] (NamedProcessor& p)
    {
        p.setAsMasterProcessor (true);
        auto* searcher = p.getPresetSearcher();
        runMessageLoopUntil ([&] { return searcher->triggerLibraryCompletion() || searcher->isLibraryCompleted(); });
        return runMessageLoopUntil ([&] { return searcher->isLibraryCompleted() && ! searcher->isBusy(); }, 30000);
    };

    ASSERT_TRUE (complete (processor));
    // The message may arrive after the completion has ended, so it is waited for separately. The
    // extra 100 ms give a second message the chance to show up and fail the test.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! notifications.isEmpty(); }, 20000));
    runMessageLoopFor (100);

    // One message covers all four files, instead of one for each.
    EXPECT_EQ (notifications, juce::StringArray ("4 presets could not be read and were set aside"));

    for (const auto& c : hostile)
    {
        // Set aside means renamed: the name the scan looks for is free, and the contents are still
        // there beside it.
        EXPECT_FALSE (packFolder.getChildFile (juce::String (c.name) + ".fx").exists()) << c.name;
        EXPECT_TRUE (packFolder.getChildFile (juce::String (c.name) + ".fx.unreadable").existsAsFile()) << c.name;
    }

    {
        const juce::ScopedLock sl (library().getLock());
        EXPECT_EQ (libraryPresets().getChildWithProperty ("name", "Warm Pad")["author"].toString(), "Ann");
    }

    // The next start reads none of them again and says nothing more.
    notifications.clear();
    {
        const juce::ScopedLock sl (library().getLock());

        // Entries the first completion removed are put back, so the second start again has a
        // reason to look for these files.
        for (const auto& c : hostile)
            if (! libraryPresets().getChildWithProperty ("name", c.name).isValid())
                libraryPresets().appendChild (makeTree ("Preset", { { "name", c.name } }), nullptr);
    }
    {
        // A second processor for the same product plays the next start; it finds the entries but
        // no file under the old names.
        NamedProcessor again { product };
        ASSERT_TRUE (complete (again));
        // Silence can only be checked by waiting a while for a message that must not come.
        runMessageLoopFor (200);
        again.stopWorkerThreads();
    }

    EXPECT_TRUE (notifications.isEmpty()) << notifications.joinIntoString (", ");
    setNotificationSink (nullptr);
}
