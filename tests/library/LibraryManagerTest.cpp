/*
 * Runs a LibraryManager on temporary folders and checks what it loads, scans, saves and asks of
 * the store. The library reads its tree files and scans in the background, so most tests open it
 * through the fixture, which waits until that work is done. It writes its trees when it is
 * destroyed, so a test that reads the files, or opens a second library on them, first closes the
 * one before in a block of its own. The online tests add a local service whose replies they set
 * and whose requests they count.
 */
#include "library/LibraryManager.h"

#include "framework/state/PresetFiles.h"
#include "framework/state/ValueTreeData.h"
#include "library/AudioScanner.h"
#include "online/API_Adaptor.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

namespace
{
    /** A mono 16-bit WAV of a number of samples at a rate: the scanner reads only its header. */
    void writeWav (const juce::File& file, double rate, juce::int64 numSamples)
    {
        file.getParentDirectory().createDirectory();
        // An output stream on an existing file appends to it, so an old file has to go first.
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);

        juce::WavAudioFormat wav;
        // The writer takes over the stream. The header gets its final length when the writer is
        // destroyed at the end of this function, so the file is complete only after the return.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), rate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);

        juce::AudioBuffer<float> silence (1, 4096);
        silence.clear();

        for (juce::int64 done = 0; done < numSamples;)
        {
            // Full blocks and then the rest: 59900 samples are 14 blocks of 4096 and a last one of
            // 2556.
            const auto n = (int) juce::jmin ((juce::int64) 4096, numSamples - done);
            writer->writeFromAudioSampleBuffer (silence, 0, n);
            done += n;
        }
    }

    struct LibraryFolder : ::testing::Test
    {
        juce::TemporaryFile root;
        juce::File user = root.getFile().getChildFile ("U"), common = root.getFile().getChildFile ("C");

        LibraryFolder()
        {
            user.createDirectory();
            common.createDirectory();
        }

        ~LibraryFolder() override
        {
            // The root is a folder with content here, which a plain delete would leave. A library
            // held by the test body is gone by now, so its last save has already happened.
            root.getFile().deleteRecursively();
        }

        // Returns a library whose trees are read and whose scan is over. If that takes more than
        // 20 s the test is marked as failed, but the library is still returned.
        std::unique_ptr<LibraryManager> open()
        {
            auto library = std::make_unique<LibraryManager> (LibraryManager::Folders { user, common });
            EXPECT_TRUE (runMessageLoopUntil ([&] { return library->isLoaded() && ! library->isBusy(); }, 20000));
            return library;
        }

        juce::File libraryFile (const char* name) const   { return user.getChildFile ("Library").getChildFile (name); }

        // Gives file names without their folders, sorted regardless of case, so the order of the
        // scan does not matter. Duplicates stay in, so a file listed twice fails the comparison.
        static juce::StringArray pathsOf (const juce::ValueTree& tree)
        {
            juce::StringArray names;

            for (const auto& child : tree)
                names.add (juce::File (child["path"].toString()).getFileName());

            names.sort (true);
            return names;
        }
    };
}

//==============================================================================
TEST_F (LibraryFolder, FirstStartMakesTheFoldersScansAndWritesEveryTreeAtExit)
{
    // 4000 samples at 8000 Hz last 0.5 s, the length looked for at the end.
    writeWav (user.getChildFile ("Samples/Downloads/Kick.wav"), 8000.0, 4000);

    {
        auto library = open();
        EXPECT_TRUE (user.getChildFile ("Samples/Downloads").isDirectory());
        EXPECT_EQ (pathsOf (library->copyTree (LibraryManager::Tree::samples)), juce::StringArray ("Kick.wav"));

        juce::ValueTree reply ("response");
        reply.setProperty ("id", 7, nullptr);
        reply.setProperty ("name", "Deep Pads", nullptr);
        library->storePackInfo ("Morvel", reply);
    }

    for (const auto* name : { "Samples", "Tracks", "Presets", "Packs", "AudioPacks", "Settings" })
        EXPECT_TRUE (ValueTreeData::readFile (libraryFile (name)).isValid()) << name;

    // Round trip: what was written comes back (the sample once, though it is scanned again).
    user.getChildFile ("Samples/Downloads/Kick.wav").deleteFile();
    // The WAV is gone by now, so its entry can only come from the saved tree. It also shows that a
    // missing file does not cost the entry its place.
    auto again = open();
    EXPECT_EQ (pathsOf (again->copyTree (LibraryManager::Tree::samples)), juce::StringArray ("Kick.wav"));

    const auto sample = again->copyTree (LibraryManager::Tree::samples).getChild (0);
    EXPECT_EQ (sample["name"].toString(), "Kick");
    // The artist is the name of the folder that holds the file.
    EXPECT_EQ (sample["artist"].toString(), "Downloads");
    EXPECT_NEAR ((double) sample["length"], 0.5, 1.0e-6);
    EXPECT_EQ (again->getPackById ("Morvel", 7)["name"].toString(), "Deep Pads");
}

TEST_F (LibraryFolder, ABadTreeFileIsMovedAsideAndTheOthersStillLoad)
{
    user.getChildFile ("Library").createDirectory();
    libraryFile ("Samples").replaceWithText ("not a tree at all");

    // The saved shape is a root, a child whose type is the product's name, and that product's
    // packs below it.
    juce::ValueTree packs ("Packs");
    juce::ValueTree product ("Morvel");
    juce::ValueTree pack ("pack");
    pack.setProperty ("id", 3, nullptr);
    pack.setProperty ("name", "Old Friends", nullptr);
    product.appendChild (pack, nullptr);
    packs.appendChild (product, nullptr);
    ASSERT_TRUE (ValueTreeData::writeFile (packs, libraryFile ("Packs")));

    {
        auto library = open();
        EXPECT_EQ (library->getPackById ("Morvel", 3)["name"].toString(), "Old Friends");
    }

    // The garbage is kept beside, not deleted; a good tree took its place.
    EXPECT_EQ (user.getChildFile ("Library").getChildFile ("Samples.unreadable").loadFileAsString(), "not a tree at all");
    EXPECT_TRUE (ValueTreeData::readFile (libraryFile ("Samples")).isValid());
}

TEST_F (LibraryFolder, ClosingAtOnceNeverEmptiesATreeThatWasNotRead)
{
    juce::ValueTree tracks ("Tracks");

    for (int i = 0; i < 2000; ++i)
    {
        juce::ValueTree track ("Track");
        track.setProperty ("path", "/music/" + juce::String (i) + ".wav", nullptr);
        tracks.appendChild (track, nullptr);
    }

    user.getChildFile ("Library").createDirectory();
    ASSERT_TRUE (ValueTreeData::writeFile (tracks, libraryFile ("Tracks")));

    // The library goes right after it is made, perhaps before the tracks are read. Saving an empty
    // tree then would wipe the 2000 entries. How far the reading gets varies, hence several rounds
    // on the same file.
    for (int round = 0; round < 5; ++round)
    {
        { LibraryManager quick ({ user, common }); }
        EXPECT_EQ (ValueTreeData::readFile (libraryFile ("Tracks")).getNumChildren(), 2000) << "round " << round;
    }
}

TEST_F (LibraryFolder, TheScannerTellsSamplesFromTracksAndSkipsPreviewsAndVantrelFiles)
{
    const auto downloads = user.getChildFile ("Samples/Downloads");
    // At 1000 Hz the number of samples is the length in milliseconds. The border is 60 s, and a
    // file of exactly that length is already a track.
    writeWav (downloads.getChildFile ("Short.wav"), 1000.0, 59900);            // 59.9 s
    writeWav (downloads.getChildFile ("Long.wav"), 1000.0, 60000);             // 60.0 s
    writeWav (downloads.getChildFile ("Loop_p.wav"), 1000.0, 1000);
    // A file directly in the "Vantrel" folder is left out, while one in a folder below it is
    // listed as a sample.
    writeWav (downloads.getChildFile ("Vantrel/Direct.wav"), 1000.0, 1000);
    writeWav (downloads.getChildFile ("Vantrel/Deeper/Nested.wav"), 1000.0, 1000);
    downloads.getChildFile ("Notes.wav").replaceWithText ("not audio");

    auto library = open();
    EXPECT_EQ (pathsOf (library->copyTree (LibraryManager::Tree::samples)), juce::StringArray ({ "Nested.wav", "Short.wav" }));
    EXPECT_EQ (pathsOf (library->copyTree (LibraryManager::Tree::tracks)), juce::StringArray ("Long.wav"));
}

TEST_F (LibraryFolder, PresetNamesOfBothFoldersAreListedOnceInNaturalOrder)
{
    for (const auto& root : { user, common })
        for (const auto* name : { "Lead 10", "Lead 2", "Bass" })
            root.getChildFile ("Presets/Morvel/Core").getChildFile (juce::String (name) + ".fx").create();

    user.getChildFile ("Presets/Morvel/Mine/Only.fx").create();
    common.getChildFile ("Presets/Morvel/Factory").createDirectory();

    auto library = open();
    // Six files give three names, as both folders hold the same ones. Plain text order would put
    // "Lead 10" before "Lead 2".
    EXPECT_EQ (library->findPresetNames ("Morvel", "Core"), juce::StringArray ({ "Bass", "Lead 2", "Lead 10" }));
    // "Core" is in both folders, "Mine" only in the user's and "Factory" only in the common one,
    // where it counts though it is empty.
    EXPECT_EQ (library->findPackFolderNames ("Morvel"), juce::StringArray ({ "Core", "Factory", "Mine" }));
    EXPECT_TRUE (library->findPresetNames ("Morvel", "../Core").isEmpty());
}

//==============================================================================
namespace
{
    struct LibraryOnline : LibraryFolder
    {
        LibraryOnline()       { API_Adaptor::setBaseAddress (service.getBaseAddress()); }
        // Runs before the service member is destroyed, so the address of a service that has gone
        // is not left set.
        ~LibraryOnline() override   { API_Adaptor::setBaseAddress ({}); }

        StandInService service;
    };
}

TEST_F (LibraryOnline, APackIsAskedOfTheStoreOncePerRunAndFoundUnderItsProperName)
{
    // The reply carries no name, so the "Deep Pads" below comes from the library itself.
    service.setReply ("/presets/get_pack/", "{}");
    auto library = open();

    const auto first = library->getPack ("Morvel", "deep pads");
    EXPECT_EQ (first["name"].toString(), "Deep Pads");

    // Both spellings have to find the same record; a miss would make a second record and a second
    // request.
    for (int i = 0; i < 5; ++i)
        library->getPack ("Morvel", i % 2 == 0 ? "Deep Pads" : "deep pads");

    ASSERT_TRUE (service.waitForRequests (1));
    // Gives a surplus request time to arrive, without which the count could be 1 too early.
    runMessageLoopFor (400);
    EXPECT_EQ (service.countRequestsTo ("/presets/get_pack/"), 1);

    // Another pack's record keeps its own name.
    library->getPack ("Morvel", "Warm Keys");
    EXPECT_EQ (library->getPack ("Morvel", "Deep Pads")["name"].toString(), "Deep Pads");
    EXPECT_EQ (library->getTree (LibraryManager::Tree::packs).getChild (0).getNumChildren(), 2);
}

TEST_F (LibraryOnline, AReplyWithANewIdReplacesThePackOfTheSameName)
{
    auto library = open();

    juce::ValueTree old ("response");
    old.setProperty ("id", 1, nullptr);
    old.setProperty ("name", "Deep Pads", nullptr);
    old.setProperty ("price", 5, nullptr);
    library->storePackInfo ("Morvel", old);

    juce::ValueTree renewed ("response");
    renewed.setProperty ("id", 2, nullptr);
    renewed.setProperty ("name", "Deep Pads", nullptr);
    // The reply lists its presets as numbered properties of one node; the stored pack has one
    // child for each, as the last check counts.
    juce::ValueTree names ("presets");
    names.setProperty ("0", "Glass", nullptr);
    names.setProperty ("1", "Fog", nullptr);
    renewed.appendChild (names, nullptr);
    library->storePackInfo ("Morvel", renewed);

    // getTree hands out the live tree, not a copy, so the lock is held while it is read.
    const juce::ScopedLock sl (library->getLock());
    const auto list = library->getTree (LibraryManager::Tree::packs).getChild (0);
    ASSERT_EQ (list.getNumChildren(), 1);
    EXPECT_EQ ((int) list.getChild (0)["id"], 2);
    // The old price is gone because the new record replaces the old one and is not merged into it.
    EXPECT_FALSE (list.getChild (0).hasProperty ("price"));
    EXPECT_EQ (list.getChild (0).getChildWithName ("presets").getNumChildren(), 2);
}

TEST_F (LibraryOnline, APackDownloadNeverHasMoreThanTenRequestsOutstanding)
{
    // Every preset of the pack belongs to it; each download is held until released.
    service.setReply ("/presets/get_preset/", "[{\"pack_id\": 9, \"pack\": \"Big\", \"asset_id\": -1}]");
    StandInService::Reply held;
    held.body.append ("x", 1);
    held.held = true;
    service.setReply ("/presets/download_preset/", held);

    auto library = open();
    {
        const juce::ScopedLock sl (library->getLock());
        auto product = library->getTree (LibraryManager::Tree::packs).getOrCreateChildWithName ("Morvel", nullptr);
        juce::ValueTree pack ("pack");
        pack.setProperty ("id", 9, nullptr);
        pack.setProperty ("name", "Big", nullptr);
        pack.setProperty ("checkedServer", true, nullptr);
        juce::ValueTree presets ("presets");

        // With 25 presets there are well over ten to ask for, so the limit has to show.
        for (int i = 0; i < 25; ++i)
        {
            juce::ValueTree preset ("preset");
            preset.setProperty ("name", "Preset " + juce::String (i), nullptr);
            presets.appendChild (preset, nullptr);
        }

        pack.appendChild (presets, nullptr);
        product.appendChild (pack, nullptr);
    }

    library->downloadPackPresets ("Morvel", 9);
    EXPECT_TRUE (library->isDownloadingPack (9));

    // Counts every download request so far, answered or not. While all replies are held that
    // equals the number outstanding; after the release it is the total.
    auto outstandingDownloads = [&]
    {
        int asked = 0;

        for (const auto& r : service.getRequests())
            asked += r.path == "/presets/download_preset/" ? 1 : 0;

        return asked;
    };

    // Held downloads pile up to the limit and no further while nothing is released.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return outstandingDownloads() >= 10; }, 20000));
    // Time for requests beyond the limit to show up, if there were any.
    runMessageLoopFor (800);
    EXPECT_LE (outstandingDownloads(), 11);
    // Even if each request made counted as progress, 11 of 25 would be 0.44.
    EXPECT_LT (library->getPackDownloadProgress(), 0.5f);

    service.releaseHeldReplies ("/presets/download_preset/");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! library->isDownloadingPack (9); }, 30000));
    // One request for each preset: none was dropped at the limit or asked for twice.
    EXPECT_EQ (outstandingDownloads(), 25);

    // The library goes first, so that it is no longer at work when the folder is deleted. That
    // folder is asked of PresetFiles, not built from the fixture's root, so the test removes it
    // itself.
    library.reset();
    PresetFiles::getUserPresetsFolder().getChildFile ("Morvel").getChildFile ("Big").deleteRecursively();
}
