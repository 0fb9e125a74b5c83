/*
 * Exercises the state shared by all processors: its lifetime, settings groups, account file and
 * working folder, the tempo arithmetic, and the unpacking of archives at start. Tests of
 * persistence make one object, let it go out of scope, and make another that has to read the files
 * back. Some use the shared instance and others build MySharedData directly. The housekeeping
 * tests call StartupHousekeeping on temporary folders, and a later one shows that constructing
 * MySharedData runs it too.
 */
#include "framework/state/StateTestSupport.h"

#include "framework/chain/NativeEffectList.h"
#include "framework/hosting/PluginListFile.h"
#include "framework/state/StartupHousekeeping.h"
#include "framework/state/SupportFolders.h"
#include "framework/state/ValueTreeData.h"
#include "library/PackTestSupport.h"
#include "support/MessageLoop.h"
#include "support/RedirectedHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace
{
    struct SharedDataTest : public ::testing::Test
    {
        // A shared object still held elsewhere would bring its own data into the test. A failed
        // ASSERT in SetUp keeps the test body from running.
        void SetUp() override
        {
            ASSERT_EQ (MySharedData::getExistingInstance(), nullptr) << "another test keeps the shared state alive";
        }

        AppDataFolders folders;
    };

    // Without withSignature the time signature stays unset and both numbers are ignored, as with a
    // host that reports a tempo alone. A tempo of 0 is still set.
    juce::AudioPlayHead::PositionInfo position (double bpm, int numerator, bool withSignature, int denominator = 4)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (bpm);

        if (withSignature)
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });

        return info;
    }
}

TEST_F (SharedDataTest, HoldersShareOneObjectAndALaterOneReadsTheFilesAgain)
{
    const MySharedData* firstObject = nullptr;

    {
        // Both holders live in this block, so leaving it releases the last reference and ends the
        // object. The values set below must then come back from the files.
        auto a = MySharedData::getInstance();
        auto b = MySharedData::getInstance();
        ASSERT_EQ (a, b);
        firstObject = a.get();

        // The account data is held back from the disk until this is set, so without it the email
        // would not be there for the next object.
        a->settingsReady = true;
        a->getSettings ("Tessel EQ").setProperty ("seed", 42, nullptr);
        a->userData.setProperty ("email", "someone@example.com", nullptr);
    }

    EXPECT_EQ (MySharedData::getExistingInstance(), nullptr);

    auto c = MySharedData::getInstance();
    EXPECT_EQ ((int) c->getSettings ("Tessel EQ")["seed"], 42);
    EXPECT_EQ (c->getUserEmail(), "someone@example.com");
    juce::ignoreUnused (firstObject);
}

TEST_F (SharedDataTest, ThreadsAskingAtOnceGetOneObject)
{
    // Sized before the threads start and not resized after, so each thread can write its own
    // element without a lock.
    std::vector<std::shared_ptr<MySharedData>> got (8);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back ([&got, i] { got[i] = MySharedData::getInstance(); });

    for (auto& t : threads)
        t.join();

    for (const auto& g : got)
        EXPECT_EQ (g, got.front());
}

TEST (SharedData, SamplesPerBar)
{
    // The denominator comes last and defaults to 4, so rows in quarter notes can leave it out.
    struct Case { double rate, bpm; int numerator; bool signature; int expected; int denominator = 4; };

    // A bar is rate * 60 / BPM * numerator * 4 / denominator samples. At 44100 Hz and 90 BPM a
    // quarter note is 29400 samples, and four make 117600. For 7/8 at 96000 Hz and 120 BPM it is
    // 48000 * 3.5 = 168000. The numerator is held between 2 and 20, so 25 beats at 48000 Hz give
    // 20 * 24000 = 480000.
    const Case cases[] =
    {
        { 48000.0, 120.0,  4, true,   96000 },
        { 48000.0, 120.0,  1, true,   48000 },   // counted as 2 beats
        { 48000.0, 120.0, 25, true,  480000 },   // at most 20 beats
        { 48000.0, 120.0,  3, true,   72000 },
        { 48000.0, 120.0,  0, false,  96000 },   // no time signature: 4/4
        { 44100.0,  90.0,  0, false, 117600 },
        {     0.0, 120.0,  4, true,   88200 },   // no rate yet: 44100 Hz
        { 96000.0, 120.0,  6, true,  144000, 8 }, // a bar of 6/8 is 3 quarter notes
        { 96000.0, 120.0,  7, true,  168000, 8 }, // 7/8: 3.5 quarter notes
        { 48000.0, 120.0,  3, true,  144000, 2 }, // 3/2: 6 quarter notes
        { 48000.0,   0.0,  4, true,   96000 },   // no usable tempo: 120 BPM
    };

    for (const auto& c : cases)
        EXPECT_EQ (MySharedData::samplesPerBar (position (c.bpm, c.numerator, c.signature, c.denominator), c.rate), c.expected)
            << c.rate << " Hz, " << c.bpm << " BPM, " << c.numerator << "/" << c.denominator;
}

TEST_F (SharedDataTest, GroupsAreReadOnceSharedAndRoundTrip)
{
    {
        // Lives in its own block, so the object below starts without this group in memory and has
        // to read it from the file.
        MySharedData shared;
        auto group = shared.getSettings ("Tessel EQ");
        group.setProperty ("width", 640, nullptr);
        juce::ValueTree child ("colours");
        child.setProperty ("seed", "ff112233", nullptr);
        group.appendChild (child, nullptr);
        ASSERT_TRUE (shared.writeSettingsFile ("Tessel EQ", group));
        // A group without a name has no file to go to, so the write is refused.
        EXPECT_FALSE (shared.writeSettingsFile ({}, group));
    }

    MySharedData shared;
    const auto first = shared.getSettings ("Tessel EQ");
    const auto second = shared.getSettings ("Tessel EQ");

    // Two ValueTrees are equal when they refer to the same node, so this proves that the group is
    // shared, not that two copies have like content. The read count of 1 shows the second call
    // didn't go to the file.
    EXPECT_EQ (first, second);
    EXPECT_EQ (shared.getSettingsGroups().getNumFileReads(), 1);
    EXPECT_TRUE (first.hasType ("Tessel EQ"));
    EXPECT_EQ ((int) first["width"], 640);
    EXPECT_EQ (first.getChildWithName ("colours")["seed"].toString(), "ff112233");
    // The group name has a space, which an XML tag name can't hold, so the file format has to keep
    // the type by other means.
    EXPECT_EQ (ValueTreeData::readFile (MySharedData::getSettingsFolder().getChildFile ("Tessel EQ.settings")).getType().toString(),
               "Tessel EQ");
}

TEST_F (SharedDataTest, TheAccountFileWaitsForTheSettingsAndIsTheOwnersAlone)
{
    const auto file = MySharedData::getUserDataFile();
    MySharedData shared;

    // Changed directly in the tree while settingsReady is still false, so the change must stay in
    // memory.
    shared.userData.setProperty ("email", "someone@example.com", nullptr);
    shared.userData.setProperty ("id", 12, nullptr);
    EXPECT_FALSE (file.exists()) << "nothing is written before the settings are ready";

    shared.settingsReady = true;
    // The first change after the settings are ready is what brings the file into being.
    shared.setBalance (30);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ ((int) ValueTreeData::readFile (file)["balance"], 30);
    EXPECT_TRUE (shared.isLoggedIn());

    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits; 0600 lets the owner read and write and gives nobody else
    // any access.
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // Clearing writes the file anew instead of deleting it: it remains a userData tree, without
    // the email, id and balance. The getters then fall back to the anonymous address and an empty
    // name.
    shared.clearUserData();
    const auto cleared = ValueTreeData::readFile (file);
    EXPECT_TRUE (cleared.hasType ("userData"));
    EXPECT_EQ (cleared.getNumChildren(), 0);
    EXPECT_EQ (cleared.getNumProperties(), 1) << "only the working folder";
    EXPECT_EQ (shared.getUserEmail(), MySharedData::anonymousEmail);
    EXPECT_FALSE (shared.isLoggedIn());
    EXPECT_EQ (shared.getUserName(), "");
}

TEST_F (SharedDataTest, MergingRepliesReplacesChildrenOfTheSameType)
{
    MySharedData shared;

    // Each reply brings a profile child of its own. If children were appended instead of replaced,
    // three would pile up and a lookup by name would still find the first, with a balance of 10.
    for (int balance : { 10, 20, 30 })
    {
        juce::ValueTree reply ("response");
        reply.setProperty ("user_name", "Sam", nullptr);
        juce::ValueTree profile ("profile");
        profile.setProperty ("balance", balance, nullptr);
        reply.appendChild (profile, nullptr);
        shared.mergeUserData (reply);
    }

    EXPECT_EQ (shared.userData.getNumChildren(), 1);
    EXPECT_EQ ((int) shared.userData.getChildWithName ("profile")["balance"], 30);
    EXPECT_EQ (shared.getUserName(), "Sam");
}

TEST_F (SharedDataTest, DeveloperRightsNeedADeveloperBuild)
{
    MySharedData shared;
    shared.userData.setProperty ("email", "developer@tarnwicksoftware.com", nullptr);
    EXPECT_FALSE (shared.isDeveloperAccount()) << "the account file alone grants nothing";
}

TEST_F (SharedDataTest, AWorkingFolderThatIsGoneLeavesTheDefaultOne)
{
    {
        // Saves a folder that doesn't exist into the account file, so the object made after this
        // block has to reject what it reads and use the default.
        MySharedData shared;
        shared.settingsReady = true;
        shared.directory = juce::File ("/nonexistent/folder/of/old");
        ASSERT_TRUE (shared.saveUserData());
    }

    MySharedData shared;
    EXPECT_EQ (shared.directory, MySharedData::defaultWorkingFolder());
}

TEST_F (SharedDataTest, AFreshAccountWorksInAFolderThatExistsAndGetsTheProductsFolders)
{
    // A home folder of a fresh account: no desktop, no documents, no settings of the product.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("morvel-fresh-home-", {}, false);
    ASSERT_TRUE (home.createDirectory());

    // Environment variables belong to the whole process, so the old values are kept and put back
    // for the tests that follow.
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto oldConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    // Each call makes and destroys an object, so the folder is chosen again from what exists at
    // that moment.
    const auto workingFolderOfANewObject = []
    {
        MySharedData shared;
        return shared.directory;
    };

    // With neither Desktop nor Documents present the home folder itself is used. The steps below
    // add Documents, then Desktop, and show that Desktop is preferred when both exist.
    EXPECT_EQ (workingFolderOfANewObject(), home);
    EXPECT_TRUE (MySharedData::getSettingsFolder().isDirectory());

    home.getChildFile ("Documents").createDirectory();
    EXPECT_EQ (workingFolderOfANewObject(), home.getChildFile ("Documents"));

    home.getChildFile ("Desktop").createDirectory();
    EXPECT_EQ (workingFolderOfANewObject(), home.getChildFile ("Desktop"));

    ::setenv ("HOME", oldHome.toRawUTF8(), 1);

    // When the variable was empty or absent at the start it simply stays unset.
    if (oldConfig.isNotEmpty())
        ::setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);

    home.deleteRecursively();
}

// A file that can't be parsed must not be lost when the next save replaces it, so its content goes
// to a sibling file, the account starts empty and the problem is reported.
TEST_F (SharedDataTest, AnUnreadableAccountFileIsKeptAside)
{
    const auto file = MySharedData::getUserDataFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("garbage that is no tree");

    MySharedData shared;
    EXPECT_EQ (shared.userData.getNumProperties(), 0);
    EXPECT_TRUE (file.getSiblingFile ("user.unreadable").existsAsFile());
    EXPECT_FALSE (shared.getFileProblems().isEmpty());
}

//==============================================================================
TEST (StartupHousekeeping, UnpacksArchivesOnceInsideTheFolderAndEmptiesUpdates)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("housekeeping", {});
    folder.createDirectory();

    // Stores the entries uncompressed under the given names, unchecked, so a name such as
    // "../outside.txt" gets into the archive as it is. The builder takes ownership of the streams,
    // and the output file is closed when the lambda returns, before the housekeeping opens it.
    const auto makeZip = [&folder] (const juce::String& zipName, std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        juce::ZipFile::Builder builder;

        for (const auto& [name, text] : entries)
            builder.addEntry (new juce::MemoryInputStream (text, strlen (text), true), 0, name, juce::Time::getCurrentTime());

        juce::FileOutputStream out (folder.getChildFile (zipName));
        builder.writeToStream (out, nullptr);
    };

    makeZip ("content.zip", { { "Presets/Gain/Core/New.fx", "<Preset/>" } });
    makeZip ("climbing.zip", { { "../outside.txt", "escaped" } });

    // A file the user changed after the archive was made stays as it is.
    const auto kept = folder.getChildFile ("Presets/Gain/Core/Kept.fx");
    makeZip ("older.zip", { { "Presets/Gain/Core/Kept.fx", "from the archive" } });
    kept.getParentDirectory().createDirectory();
    kept.replaceWithText ("the user's");
    // An hour ahead makes the file clearly newer than the archive's entry, however coarsely a zip
    // stores its times.
    kept.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1));

    folder.getChildFile ("Updates/old-installer.bin").create();

    // One folder serves both as the place where archives are found and as the place they are
    // unpacked into.
    const auto problems = StartupHousekeeping::run (folder, folder);

    EXPECT_EQ (folder.getChildFile ("Presets/Gain/Core/New.fx").loadFileAsString(), "<Preset/>");
    EXPECT_EQ (kept.loadFileAsString(), "the user's");
    // The climbing entry would land beside the folder, so its absence there is what counts,
    // together with its mention in the problems.
    EXPECT_FALSE (folder.getSiblingFile ("outside.txt").exists());
    EXPECT_TRUE (problems.joinIntoString ("\n").contains ("outside"));
    EXPECT_EQ (folder.getChildFile ("Updates").getNumberOfChildFiles (juce::File::findFiles), 0);

    // Set aside: a later start neither unpacks again nor undoes a change.
    EXPECT_FALSE (folder.getChildFile ("content.zip").exists());
    EXPECT_TRUE (folder.getChildFile ("Unpacked Archives/content.zip").existsAsFile());
    folder.getChildFile ("Presets/Gain/Core/New.fx").replaceWithText ("changed");
    // The second run finds no archive at the top level any more. If content.zip were still there,
    // or were looked for among those set aside, New.fx could go back to its first text.
    StartupHousekeeping::run (folder, folder);
    EXPECT_EQ (folder.getChildFile ("Presets/Gain/Core/New.fx").loadFileAsString(), "changed");

    folder.deleteRecursively();
    // Lies outside the folder removed above, so it is deleted by itself in case a failing run
    // created it.
    folder.getSiblingFile ("outside.txt").deleteFile();
}

// Archives found at start get every check a pack gets: each hostile one is refused whole, reported,
// set aside, and leaves the content folder (and the account file in it) as it was.
TEST (StartupHousekeeping, AHostileArchiveIsRefusedWholeAndSetAside)
{
    RedirectedHome home;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("housekeeping", {});
    const auto account = folder.getChildFile ("Settings/user");
    const auto mine = folder.getChildFile ("Presets/Gain/User/Mine.fx");

    // Entries dated a day ahead are newer than the account file and the preset, so the rule that
    // keeps a newer file of the user can't be what protects them here.
    const auto later = juce::Time::getCurrentTime() + juce::RelativeTime::days (1);
    const auto builtZip = [later] (std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        juce::ZipFile::Builder builder;

        for (const auto& [name, text] : entries)
            builder.addEntry (new juce::MemoryInputStream (text, strlen (text), true), 0, name, later);

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    };

    struct Case { const char* label; juce::MemoryBlock zip; };

    // Several rows put a harmless A.fx ahead of the refused entry. A run that unpacked entry by
    // entry until it met the bad one would leave A.fx behind and fail the comparison of listings.
    // The last row expands to 64 MiB of zeros.
    const Case cases[] =
    {
        { "a symbolic link", PackTestSupport::makeZip ({ { "Presets/Gain/Core/A.fx", "<a/>" },
                                                         { "Presets/Gain/Core/Link.fx", "/etc/passwd", true } }) },
        { "the account file", builtZip ({ { "Presets/Gain/Core/A.fx", "<a/>" }, { "Settings/user", "stolen" } }) },
        { "climbing out", builtZip ({ { "Presets/Gain/Core/A.fx", "<a/>" }, { "Presets/../../outside.txt", "escaped" } }) },
        { "two entries of one name", builtZip ({ { "Presets/Gain/Core/A.fx", "<a/>" }, { "Presets/Gain/Core/A.fx", "<b/>" } }) },
        { "the user's own preset", builtZip ({ { "Presets/Gain/Core/A.fx", "<a/>" }, { "Presets/Gain/User/Mine.fx", "<pack/>" } }) },
        { "a home folder", builtZip ({ { "Presets/~/A.fx", "<a/>" } }) },
        { "a wrong CRC-32", PackTestSupport::makeZip ({ { "Presets/Gain/Core/A.fx", "<a/>", false, true } }) },
        { "a zip bomb", PackTestSupport::makeDeflatedZeros ("Samples/Bomb/zeros.wav", (size_t) 64 << 20) },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each case starts from the same two files, so nothing a former archive left behind can
        // show up in the listing.
        folder.deleteRecursively();
        account.getParentDirectory().createDirectory();
        account.replaceWithText ("account");
        mine.getParentDirectory().createDirectory();
        mine.replaceWithText ("<mine/>");
        // Taken before the archive is put in, as the archive is expected to have moved away by the
        // time of the second listing.
        const auto before = PackTestSupport::listing (folder);

        // A name of its own for each case ties the reported problem and the archive set aside to
        // this run.
        const auto name = "archive" + juce::String (++n) + ".zip";
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (c.zip.getData(), c.zip.getSize()));

        const auto problems = StartupHousekeeping::run (folder, folder);

        EXPECT_TRUE (problems.joinIntoString ("\n").contains (name)) << problems.joinIntoString ("\n");
        EXPECT_TRUE (folder.getChildFile ("Unpacked Archives").getChildFile (name).existsAsFile());

        auto after = PackTestSupport::listing (folder);
        // The folder for archives set aside and the archive in it are the two expected additions;
        // once they are removed, the listings must match exactly.
        after.removeString ("Unpacked Archives/");
        after.removeString ("Unpacked Archives/" + name);
        EXPECT_EQ (after.joinIntoString (", "), before.joinIntoString (", "));
        EXPECT_EQ (account.loadFileAsString(), "account");
        EXPECT_EQ (mine.loadFileAsString(), "<mine/>");
        EXPECT_FALSE (folder.getSiblingFile ("outside.txt").exists());
        EXPECT_TRUE (home.written().isEmpty()) << home.written().joinIntoString (", ");
    }

    folder.deleteRecursively();
}

// Uses separate folders, unlike the tests above, to show the direction: archives are picked up in
// the cache, their content goes to the user's folder, and no Presets folder appears in the cache.
TEST_F (SharedDataTest, ArchivesInTheCacheAreUnpackedIntoTheUsersContentAtStart)
{
    const auto cache = supportFolder (SupportArea::housekeeping);
    const auto content = supportFolder (SupportArea::content);
    ASSERT_TRUE (cache.createDirectory());

    {
        // The block closes the output file, so the archive is complete before the shared object
        // looks for it.
        juce::ZipFile::Builder builder;
        const char* text = "<Preset/>";
        builder.addEntry (new juce::MemoryInputStream (text, strlen (text), true), 0,
                          "Presets/Gain/Core/Fresh.fx", juce::Time::getCurrentTime());
        juce::FileOutputStream out (cache.getChildFile ("pack.zip"));
        builder.writeToStream (out, nullptr);
    }

    cache.getChildFile ("Updates/old-installer.bin").create();

    // Constructing the object is enough to run the housekeeping; no further call is made.
    MySharedData shared;

    EXPECT_EQ (content.getChildFile ("Presets/Gain/Core/Fresh.fx").loadFileAsString(), "<Preset/>");
    EXPECT_FALSE (cache.getChildFile ("Presets").exists());
    EXPECT_TRUE (cache.getChildFile ("Unpacked Archives/pack.zip").existsAsFile());
    EXPECT_EQ (cache.getChildFile ("Updates").getNumberOfChildFiles (juce::File::findFiles), 0);

    cache.deleteRecursively();
}

TEST_F (SharedDataTest, KnowsTheBuiltInEffectsAndKeepsThemInPluginsXml)
{
    // Removed so that a list from an earlier run can't satisfy the wait below.
    PluginListFile::getDefaultFile().deleteFile();

    // Held until the end of the test, so that the object is alive while the message loop delivers
    // the change message.
    const auto shared = MySharedData::getInstance();
    EXPECT_EQ (shared->formatManager.getNumFormats(), 2);
    EXPECT_EQ (shared->formatManager.getFormat (0)->getName(), "VST3");

    // The list is written when its change message arrives.
    std::unique_ptr<juce::XmlElement> xml;
    // Parsing gives null as long as the file is missing or incomplete, so the condition is tried
    // again until a list with at least one entry can be read.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        xml = juce::XmlDocument::parse (PluginListFile::getDefaultFile());
        return xml != nullptr && xml->getNumChildElements() > 0;
    }));

    int builtIns = 0;

    // Other formats may stand in the same list, so the entries are counted by their "custom"
    // format before they are compared with the built-in table.
    for (auto* plugin : xml->getChildWithTagNameIterator ("PLUGIN"))
        if (plugin->getStringAttribute ("format") == "custom")
            ++builtIns;

    EXPECT_EQ (builtIns, (int) NativeEffectList::getEntries().size());
    EXPECT_TRUE (NativeEffectList::getInstrumentPluginTypes (shared->knownPluginList).isEmpty());
}
