/*
 * Checks how preset names are tidied and vetted, how a name is resolved to a file, and how presets
 * are read, saved, stepped through and reloaded. Files come from AppDataFolders::writePreset,
 * savePreset or literal text, and are then loaded by name into a processor. The preset folders and
 * the library tree in the shared data can outlive a processor, so the fixture empties both. A load
 * sets the preset name before it returns but applies parameter values in a later job, so value
 * checks come after waitUntilLoaded.
 */
#include "framework/state/StateTestSupport.h"

#include "library/LibraryManager.h"
#include "support/StoreRequests.h"

#include <gtest/gtest.h>

namespace
{
    // Constructing folders clears the preset and settings directories, and its destructor clears
    // them again after TearDown. At the start of a test user and common are therefore just paths,
    // and a test must create the directories it writes into.
    struct PresetTest : public ::testing::Test
    {
        AppDataFolders folders;
        juce::File user = PresetFiles::getUserPresetsFolder(), common = PresetFiles::getCommonPresetsFolder();

        void TearDown() override
        {
            // Library entries added by a test would still be there for a later one if the shared
            // state stays alive. Asking for the existing instance avoids creating that state just
            // to clean it.
            if (auto shared = MySharedData::getExistingInstance())
                shared->getLibraryManager()->getProductPresets ("Tessel EQ").removeAllChildren (nullptr);
        }
    };

    // The load result is dropped, so a missing file gives an empty block. A deleted file therefore
    // differs from its earlier, non-empty bytes.
    juce::MemoryBlock fileBytes (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block;
    }
}

//==============================================================================
TEST (PresetNames, ToProperName)
{
    // A capital after a lower-case letter starts a new word, so "pianoLead" gains a space, yet
    // "pIANO" becomes "PIANO" with no space after its first letter. Two leading spaces shrink to
    // one and trailing ones go.
    const std::pair<const char*, const char*> cases[] =
    {
        { "", "" },
        { "piano", "Piano" },
        { "piano lead", "Piano Lead" },
        { "the Bass Meant", "The Bass Meant" },
        { "early video games", "Early Video Games" },
        { "0 Funkdafunk Brite", "0 Funkdafunk Brite" },
        { "Piano Lead", "Piano Lead" },
        { "pIANO", "PIANO" },
        { "PIANO", "PIANO" },
        { "pianoLead", "Piano Lead" },
        { "bass_line", "Bass Line" },
        { "  spaces  ", " Spaces" },
    };

    for (const auto& [in, out] : cases)
        EXPECT_EQ (toProperName (in), juce::String (out)) << "\"" << in << "\"";
}

TEST (PresetNames, NamesThatCouldLeaveTheirFolderOrMatchOthersAreRefused)
{
    // Covers blank names, parent steps, both kinds of slash, wildcards, a colon, a control
    // character and leading dots. A dot inside a name is fine, as "a.b" below shows.
    for (const auto* name : { "", "  ", "..", "../x", "a/b", "a\\b", "*", "Pia?o", "x:y", "a\tb", "..hidden" })
        EXPECT_FALSE (PresetFiles::isAcceptableName (name)) << "\"" << name << "\"";

    for (const auto* name : { "Piano Lead", "0 Funkdafunk Brite", "Bass (Wide)", "a.b" })
        EXPECT_TRUE (PresetFiles::isAcceptableName (name)) << name;
}

//==============================================================================
TEST_F (PresetTest, FindsTheUserFolderFirstAndTheNewestOfSeveralPacks)
{
    NamedProcessor p;
    const auto inCommon = AppDataFolders::writePreset (common, p, "Core", "Piano Lead");
    EXPECT_EQ (InternalPlugin::getFileForPreset ("Tessel EQ", "piano lead"), inCommon);

    const auto older = AppDataFolders::writePreset (user, p, "Pack A", "Piano Lead");
    const auto newer = AppDataFolders::writePreset (user, p, "Pack B", "Piano Lead");
    // An explicit hour between the two files keeps the result independent of the file system's
    // time resolution.
    older.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
    EXPECT_EQ (InternalPlugin::getFileForPreset ("Tessel EQ", "pianoLead"), newer);

    // Only the time of the first file changes, and the answer flips with it, so the modification
    // time decides and not the pack name or the order of writing.
    older.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1));
    EXPECT_EQ (InternalPlugin::getFileForPreset ("Tessel EQ", "Piano Lead"), older);

    EXPECT_EQ (InternalPlugin::getFileForPreset ("Tessel EQ", "No Such"), juce::File());
    EXPECT_FALSE (InternalPlugin::getFileForPreset ("NonExistentPlugin", "__nosuchpreset__").exists());

    // Names never act as patterns.
    for (const auto* pattern : { "*", "Piano*", "Piano?Lead", "../Tessel EQ/Pack B/Piano Lead" })
        EXPECT_EQ (InternalPlugin::getFileForPreset ("Tessel EQ", pattern), juce::File()) << pattern;
}

TEST_F (PresetTest, UnreadablePresetsGiveAnErrorAndStayOnDisk)
{
    const auto folder = user.getChildFile ("Tessel EQ/User");
    folder.createDirectory();

    // Three different failures: text that is no XML, a well-formed root without children, and a
    // document that ends inside a tag.
    const std::pair<const char*, const char*> files[] =
    {
        { "Not Xml.fx", "this is not valid xml at all" },
        { "Empty Root.fx", "<preset/>" },
        { "Cut Short.fx", "<?xml version=\"1.0\"?>\r\n<Preset name=\"Cut Short\"><asset/><Tessel" },
    };

    for (const auto& [name, text] : files)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text);

        juce::String error;
        EXPECT_FALSE (InternalPlugin::loadPresetXml (file, &error).isValid()) << name;
        EXPECT_TRUE (error.contains (name)) << error;
        EXPECT_EQ (file.loadFileAsString(), juce::String (text)) << "never deleted: " << name;

        NamedProcessor p;
        // The same failure through a load by name. The error must be set when the call returns,
        // since no message loop runs before the check.
        p.loadPresetByName (file.getFileNameWithoutExtension(), true);
        EXPECT_FALSE (p.getLastStateError().isEmpty());
        EXPECT_TRUE (file.existsAsFile());
    }

    // Any root name with a child element reads.
    const auto other = folder.getChildFile ("Other.fx");
    other.replaceWithText ("<preset name=\"TestPreset\" product_version=\"9.30\" pack=\"TestPack\">"
                           "<state><param id=\"0\" value=\"0.5\"/></state></preset>");
    const auto tree = InternalPlugin::loadPresetXml (other);
    ASSERT_TRUE (tree.hasType ("preset"));
    EXPECT_EQ (tree["name"].toString(), "TestPreset");
    EXPECT_TRUE (tree.getChildWithName ("state").isValid());
}

TEST_F (PresetTest, SavedPresetGoesToTheUserPackAndLoadsBack)
{
    NamedProcessor p;
    p.params[0]->setNormalisedValue (0.25f, false, 0.0f);
    // The metadata describes a bought preset in a store pack. Saving must still file it under the
    // User pack and leave out the owned flag, while id and tags are kept.
    p.metaTree.setProperty ("name", "Warm Pad", nullptr);
    p.metaTree.setProperty ("pack", "Store Pack", nullptr);
    p.metaTree.setProperty ("owned", true, nullptr);
    p.metaTree.setProperty ("id", 1234, nullptr);
    p.metaTree.setProperty ("tags", "lead, synth", nullptr);

    // A loose copy is the user's own and goes; a bought copy in another pack stays.
    const auto loose = user.getChildFile ("Tessel EQ/Warm Pad.fx");
    const auto bought = user.getChildFile ("Tessel EQ/Store Pack/Warm Pad.fx");
    loose.create();
    bought.create();
    bought.replaceWithText ("<Preset><Bought/></Preset>");
    // Lookup by name takes the newest copy, so ageing this one makes the later load of "warm pad"
    // find the file just saved.
    bought.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));

    const auto target = user.getChildFile ("Tessel EQ/User/Warm Pad.fx");
    ASSERT_EQ (p.savePreset(), target);
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_FALSE (loose.exists());
    EXPECT_EQ (bought.loadFileAsString(), "<Preset><Bought/></Preset>");

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substring (0, 60);
    EXPECT_FALSE (text.contains ("owned"));
    // Removing the CR LF pairs first means that a line feed still present must be a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "CR LF line ends only";

    const auto readBack = InternalPlugin::loadPresetXml (target);
    EXPECT_EQ ((int) readBack["id"], 1234);
    EXPECT_EQ (readBack["tags"].toString(), "lead, synth");
    EXPECT_NEAR ((double) readBack["product_version"], 9.37, 1e-6);
    // The asset child comes before the state, whose type is the product name without its space.
    EXPECT_TRUE (readBack.getChild (0).hasType ("asset"));
    EXPECT_TRUE (readBack.getChild (1).hasType ("TesselEQ"));

    // Reloaded into another processor: its host hears of the preset's values.
    NamedProcessor q;
    q.registerParameters();
    // The log records only what is announced after it is attached, so it must exist before the
    // load.
    HostParameterLog host (q);
    q.loadPresetByName ("warm pad", false);
    // Checked before the message loop runs, so the host must hear the value during the call
    // itself. Without an announcement this would be -1. Exact comparison works because 0.25 has an
    // exact binary form.
    EXPECT_EQ (host.lastValue (0), 0.25f);

    ASSERT_TRUE (waitUntilLoaded (q));
    EXPECT_NEAR (q.params[0]->getNormalisedValue(), 0.25f, 1e-6f);
    EXPECT_EQ (q.getLoadedPresetName(), "Warm Pad");
}

TEST_F (PresetTest, SavingRefusesNamesThatLeaveTheFolder)
{
    NamedProcessor p;

    for (const auto* name : { "../../Escaped", "a/b", "", "x*" })
    {
        p.metaTree.setProperty ("name", name, nullptr);
        EXPECT_EQ (p.savePreset(), juce::File()) << name;
    }

    // From the User pack folder, "../../Escaped" would land in the presets folder; from the
    // product folder it would land one level higher. Both places are checked.
    EXPECT_FALSE (user.getChildFile ("Escaped.fx").exists());
    EXPECT_FALSE (PresetFiles::getUserPresetsFolder().getParentDirectory().getChildFile ("Escaped.fx").exists());
    EXPECT_TRUE (user.getChildFile ("Tessel EQ").findChildFiles (juce::File::findFiles, true, "*.fx").isEmpty());
}

TEST_F (PresetTest, NewerLibraryVersionLoadsTheFileAndAsksForTheNewOne)
{
    // Holding the shared state keeps the library entries added below alive until the processors
    // have looked them up.
    auto shared = MySharedData::getInstance();
    NamedProcessor writer;
    AppDataFolders::writePreset (user, writer, "Core", "Old Lead", "9.16");
    AppDataFolders::writePreset (user, writer, "Core", "Same Lead", "9.37");

    // A ValueTree is a handle to shared data, so appending to this one edits the library itself.
    auto presets = shared->getLibraryManager()->getProductPresets ("Tessel EQ");

    // The library lists both presets at 9.37. The file at 9.16 is older and must trigger a
    // request, while the one at 9.37 must not. Entry types are written without the space in the
    // preset's name.
    for (const auto* name : { "OldLead", "SameLead" })
    {
        juce::ValueTree entry (name);
        entry.setProperty ("product_version", 9.37, nullptr);
        entry.setProperty ("pack", "Core", nullptr);
        presets.appendChild (entry, nullptr);
    }

    NamedProcessor p;
    p.loadPresetByName ("Old Lead", true);
    // The request reads product/pack/name. The older file is loaded all the same, so the preset is
    // usable while the request is open.
    EXPECT_EQ (storeRequestsOf (p).getRequestedDownloads(), juce::StringArray ("Tessel EQ/Core/Old Lead"));
    EXPECT_EQ (p.getLoadedPresetName(), "Old Lead");

    NamedProcessor q;
    q.loadPresetByName ("Same Lead", true);
    EXPECT_TRUE (storeRequestsOf (q).getRequestedDownloads().isEmpty());

    // A missing file asks the store (which answers nothing): nothing loads.
    NamedProcessor r;
    r.loadPresetByName ("Never Seen", false);
    EXPECT_EQ (storeRequestsOf (r).getRequestedDownloads().size(), 1);
    EXPECT_EQ (r.pendingDownloadName, "Never Seen");
    EXPECT_TRUE (r.getLoadedPresetName().isEmpty());

    waitUntilLoaded (p);
    waitUntilLoaded (q);
}

TEST_F (PresetTest, SteppingFromNoIndexFollowsTheRemainderRule)
{
    NamedProcessor writer;

    struct Case { int n; bool next; int expected; };
    // A new processor has index -1. Next gives 0; previous gives -2, which wraps by the list size:
    // with 5 names -2 + 5 = 3, not the last index 4, and with 1 or 2 names the remainder is 0.
    const Case cases[] = { { 5, true, 0 }, { 5, false, 3 }, { 1, true, 0 }, { 1, false, 0 }, { 2, false, 0 } };

    for (const auto& c : cases)
    {
        // The cases reuse the same file names, so files from the previous case must go first.
        AppDataFolders::clear();
        NamedProcessor p;

        for (int i = 0; i < c.n; ++i)
        {
            const auto name = "Step " + juce::String (i);
            AppDataFolders::writePreset (user, writer, "User", name);
            p.presetNames.add (name);
        }

        if (c.next) p.loadNextPreset(); else p.loadPreviousPreset();

        EXPECT_EQ (p.presetIndex, c.expected) << "n " << c.n << (c.next ? " next" : " previous");
        EXPECT_EQ (p.getLoadedPresetName(), "Step " + juce::String (c.expected));
        waitUntilLoaded (p);
    }

    // No listed name has a file: nothing loads and the index stays.
    AppDataFolders::clear();
    NamedProcessor p;
    p.presetNames.addArray ({ "Gone 1", "Gone 2" });
    p.loadNextPreset();
    p.loadPreviousPreset();
    // Both directions fail to find a file, so the index keeps its starting value of -1.
    EXPECT_EQ (p.presetIndex, -1);
    EXPECT_TRUE (p.getLoadedPresetName().isEmpty());
}

TEST_F (PresetTest, ReloadingKeepsTheUsersOwnFile)
{
    NamedProcessor p;
    p.metaTree.setProperty ("name", "Mine", nullptr);
    const auto file = user.getChildFile ("Tessel EQ/User/Mine.fx");
    ASSERT_EQ (p.savePreset(), file);
    const auto before = fileBytes (file);

    p.reloadCurrentPreset();
    ASSERT_TRUE (waitUntilLoaded (p));

    // Reloading asks the store for the preset as well, but the saved file must stay byte for byte
    // the same.
    EXPECT_EQ (fileBytes (file), before);
    EXPECT_EQ (p.getLoadedPresetName(), "Mine");
    const auto requests = storeRequestsOf (p).getRequestedDownloads();
    ASSERT_EQ (requests.size(), 1) << requests.joinIntoString (", ");
    EXPECT_TRUE (requests[0].startsWith ("Tessel EQ/") && requests[0].endsWith ("/Mine")) << requests[0];
}

TEST_F (PresetTest, ALoadedPresetNameFromAChunkNeverReachesOtherFiles)
{
    NamedProcessor writer;
    const auto victim = AppDataFolders::writePreset (user, writer, "Store Pack", "Victim");
    const auto before = fileBytes (victim);

    NamedProcessor source;
    auto state = source.createStateTree (false);
    // Used as a file pattern, "*" would match the victim preset. The state is wrapped in a root
    // tree and written as binary to form the chunk.
    state.setProperty ("loaded_preset", "*", nullptr);
    juce::ValueTree root ("state");
    root.appendChild (state, nullptr);
    const auto chunk = bytesOf (root);

    NamedProcessor p;
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (p));

    EXPECT_EQ (fileBytes (victim), before);
    // The victim file carries a pack property, so finding one here would mean that its metadata
    // had been read.
    EXPECT_FALSE (p.metaTree.hasProperty ("pack"));
}

TEST_F (PresetTest, OnlyAFactoryDefaultPresetCountsAsOwned)
{
    NamedProcessor writer;
    AppDataFolders::writePreset (user, writer, "User", "Default");

    NamedProcessor p;
    p.loadPresetByName ("Default", true);
    ASSERT_TRUE (waitUntilLoaded (p));
    EXPECT_FALSE ((bool) p.metaTree.getProperty ("owned", false)) << "a user's file of that name";

    // The user's copy must go first, because the user folder is searched before the common one and
    // would hide the factory file.
    AppDataFolders::clear();
    AppDataFolders::writePreset (common, writer, "Core", "Default");

    NamedProcessor q;
    q.loadPresetByName ("Default", true);
    ASSERT_TRUE (waitUntilLoaded (q));
    EXPECT_TRUE ((bool) q.metaTree.getProperty ("owned", false));
}
