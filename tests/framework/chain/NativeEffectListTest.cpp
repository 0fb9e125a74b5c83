// The built-in effect list inside the known-plug-in list, "plugins.xml" and the plug-in commands.

#include <gtest/gtest.h>

#include "framework/chain/NativeEffectList.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/hosting/PluginListCommands.h"
#include "framework/hosting/PluginListFile.h"
#include "support/MessageLoop.h"

namespace
{
    // Builds a list entry as a scan would leave it, without any file on disk. The path follows
    // from the name, so "Scanned" is later looked up as "/plugins/Scanned.vst3".
    juce::PluginDescription scannedVst3 (const juce::String& name, int uid)
    {
        juce::PluginDescription description;
        description.name = name;
        description.pluginFormatName = "VST3";
        description.fileOrIdentifier = "/plugins/" + name + ".vst3";
        description.uniqueId = uid;
        description.category = "Fx";
        return description;
    }

    // Only picks a name that is not taken yet; the folder itself is not created. A test that
    // writes into it directly has to create it first, and each caller deletes it at the end.
    juce::File freshFolder()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("morvel-plugin-list-", {}, false);
    }

    int countEntries (const juce::XmlElement& xml, const juce::String& format)
    {
        int count = 0;

        for (auto* child : xml.getChildWithTagNameIterator ("PLUGIN"))
            if (child->getStringAttribute ("format") == format)
                ++count;

        return count;
    }
}

TEST (NativeEffectList, DescribesNineteenBuiltInStereoEffects)
{
    juce::KnownPluginList list;
    NativeEffectList::addNativeEffectDescriptions (list);

    // The number is written out here, while other tests use getEntries().size(). Adding or
    // removing a built-in therefore needs a change in this test too.
    ASSERT_EQ (list.getNumTypes(), 19);

    for (const auto& entry : NativeEffectList::getEntries())
    {
        SCOPED_TRACE (entry.name);
        // KnownPluginList looks this up by fileOrIdentifier, so a built-in's name must also be its
        // file identifier. The result is null when nothing matches, hence the ASSERT before it is
        // dereferenced.
        const auto type = list.getTypeForFile (entry.name);
        ASSERT_NE (type, nullptr);
        EXPECT_EQ (type->uniqueId, entry.typeId);
        EXPECT_EQ (type->pluginFormatName, "custom");
        EXPECT_EQ (type->category, "Native");
        EXPECT_EQ (type->manufacturerName, "Tarnwick Software");
        EXPECT_EQ (type->numInputChannels, 2);
        EXPECT_EQ (type->numOutputChannels, 2);
        EXPECT_FALSE (type->isInstrument);
        EXPECT_TRUE (NativeEffectList::isNative (*type));
    }

    EXPECT_EQ (NativeEffectList::getEffectPluginTypes (list).size(), 19);
    EXPECT_TRUE (NativeEffectList::getInstrumentPluginTypes (list).isEmpty());

    // Adding again replaces, it never duplicates.
    NativeEffectList::addNativeEffectDescriptions (list);
    EXPECT_EQ (list.getNumTypes(), 19);
}

TEST (NativeEffectList, OffersOnlyEffectsTheFactoryMakes)
{
    for (const auto& entry : NativeEffectList::getEntries())
    {
        SCOPED_TRACE (entry.name);
        const std::unique_ptr<InternalPlugin> made (ProcessorFactory::create (entry.typeId));
        EXPECT_NE (made, nullptr);
    }
}

TEST (NativeEffectList, RebuildingReplacesOnlyTheBuiltInsAndKeepsScannedPlugins)
{
    juce::KnownPluginList list;
    list.addType (scannedVst3 ("Scanned", 77));
    NativeEffectList::addNativeEffectDescriptions (list);
    // The blacklist belongs to the same list object, so a rebuild that cleared everything would
    // lose this path as well.
    list.addToBlacklist ("/plugins/Broken.vst3");
    // Leaves 19 of the 20 entries. The rebuild has to bring the count back to 20, which shows that
    // a missing built-in is added again. The entry removed must be a built-in, because the scanned
    // one is expected to be present below.
    list.removeType (list.getTypes()[3]);

    NativeEffectList::rebuildNativeEffectList (list);

    EXPECT_EQ (list.getNumTypes(), (int) NativeEffectList::getEntries().size() + 1);   // the built-ins and the scanned one
    EXPECT_NE (list.getTypeForFile ("/plugins/Scanned.vst3"), nullptr);
    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray ("/plugins/Broken.vst3"));
    EXPECT_EQ (NativeEffectList::getInstrumentPluginTypes (list).size(), 0);
}

TEST (NativeEffectList, EveryBuiltInIdentifierFindsItsEntryWhateverNameItWasSavedWith)
{
    juce::KnownPluginList list;
    list.addType (scannedVst3 ("Scanned", 77));
    NativeEffectList::addNativeEffectDescriptions (list);

    for (const auto& entry : NativeEffectList::getEntries())
    {
        SCOPED_TRACE (entry.name);

        // Saved by a slot under the list's name, and under a processor's own spelling.
        for (const auto& savedName : { juce::String (entry.name), juce::String (entry.name).removeCharacters (" ") + "Processor" })
        {
            const auto identifier = NativeEffectList::createDescription (savedName, entry.typeId).createIdentifierString();
            const auto found = NativeEffectList::findTypeForIdentifierString (list, identifier);

            ASSERT_NE (found, nullptr) << identifier;
            EXPECT_EQ (found->uniqueId, entry.typeId);
            // The entry found carries the list's own name, whatever spelling the identifier
            // contained.
            EXPECT_EQ (found->name, entry.name);
        }
    }

    // "Flowfilter" in the list, "FlowFilter" as the processor names itself.
    EXPECT_NE (NativeEffectList::findTypeForIdentifierString (list, NativeEffectList::createDescription ("FlowFilter", 2).createIdentifierString()), nullptr);

    const auto hosted = NativeEffectList::findTypeForIdentifierString (list, scannedVst3 ("Scanned", 77).createIdentifierString());
    ASSERT_NE (hosted, nullptr);
    EXPECT_EQ (hosted->pluginFormatName, "VST3");

    // JUCE ends an identifier string with the unique id in hexadecimal. "4d" is 77, the id of the
    // scanned plug-in, so a matching id alone must not be enough for a hosted format. "63" is 99,
    // which no built-in may answer to, and "zz" is not a hexadecimal number at all.
    for (const auto& unknown : { "custom-Nothing-0-63", "custom-Broken-zz", "VST3-Missing-1234-4d", "" })
        EXPECT_EQ (NativeEffectList::findTypeForIdentifierString (list, unknown), nullptr) << unknown;
}

//==============================================================================
TEST (PluginListFile, AFreshFolderGetsTheBuiltInsWrittenOnceTheLoopHasRun)
{
    const auto folder = freshFolder();
    const auto file = folder.getChildFile ("plugins.xml");

    {
        juce::KnownPluginList list;
        // The file has to exist as soon as the constructor returns, although freshFolder made no
        // folder. What is added to the list afterwards reaches the file only through the message
        // loop.
        PluginListFile listFile (list, file);
        EXPECT_TRUE (file.existsAsFile());

        NativeEffectList::addNativeEffectDescriptions (list);

        // KnownPluginList announces changes asynchronously, so the file is polled until it holds
        // all the built-ins. A file that does not parse yet counts as not ready and is tried
        // again.
        ASSERT_TRUE (runMessageLoopUntil ([&]
        {
            const auto xml = juce::parseXML (file);
            return xml != nullptr && countEntries (*xml, "custom") == (int) NativeEffectList::getEntries().size();
        }));

        // A scan adds to the file; rebuilding the built-ins keeps it.
        list.addType (scannedVst3 ("Scanned", 77));
        NativeEffectList::rebuildNativeEffectList (list);
        // Lets the pending change be handled while listFile still exists; the scope ends on the
        // next line and takes both the list and its file object with it.
        runMessageLoopFor (50);
    }

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KNOWNPLUGINS"));
    EXPECT_EQ (countEntries (*xml, "custom"), (int) NativeEffectList::getEntries().size());
    EXPECT_EQ (countEntries (*xml, "VST3"), 1);

    // The next start reads the list back.
    juce::KnownPluginList reread;
    // Constructing on an existing file fills the list at once, without running the loop: 19
    // built-ins and the scanned plug-in make 20.
    PluginListFile again (reread, file);
    EXPECT_EQ (reread.getNumTypes(), (int) NativeEffectList::getEntries().size() + 1);

    folder.deleteRecursively();
}

TEST (PluginListFile, WritesThroughATemporaryFileAndLeavesNoneBehind)
{
    const auto folder = freshFolder();
    const auto file = folder.getChildFile ("plugins.xml");
    ASSERT_TRUE (folder.createDirectory());
    // Puts a file in place first, so that write has to replace content and not merely create a
    // file.
    ASSERT_TRUE (file.replaceWithText ("old content"));

    juce::KnownPluginList list;
    list.addType (scannedVst3 ("Scanned", 77));
    ASSERT_TRUE (PluginListFile::write (list, file));

    // The one file is plugins.xml; a temporary file left beside it would make the count two.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);

    juce::KnownPluginList reread;
    EXPECT_TRUE (PluginListFile::read (reread, file));
    EXPECT_EQ (reread.getNumTypes(), 1);

    // Text that is not a plug-in list leaves the list alone.
    ASSERT_TRUE (file.replaceWithText ("<other/>"));
    EXPECT_FALSE (PluginListFile::read (reread, file));
    EXPECT_EQ (reread.getNumTypes(), 1);

    folder.deleteRecursively();
}

//==============================================================================
TEST (PluginListCommands, OffersManageAndDownloadAndPerformsOnlyThose)
{
    juce::Array<juce::CommandID> commands;
    PluginListCommands::getAllCommands (commands);
    EXPECT_EQ (commands, (juce::Array<juce::CommandID> { 204, 208 }));

    // The third info has an id that is not in the command list. It goes through the same call and
    // must come back with its name still empty.
    juce::ApplicationCommandInfo manage (204), download (208), other (5);
    PluginListCommands::getCommandInfo (204, manage);
    PluginListCommands::getCommandInfo (208, download);
    PluginListCommands::getCommandInfo (5, other);
    EXPECT_EQ (manage.shortName, "Manage Plugins");
    EXPECT_EQ (manage.description, "Manage the plugin list");
    EXPECT_EQ (manage.categoryName, "General");
    EXPECT_EQ (download.shortName, "Download Plugins");
    EXPECT_TRUE (other.shortName.isEmpty());

    int listsShown = 0;
    juce::StringArray opened;
    // Both actions are passed in as callbacks, so the test can count them without showing a window
    // or starting a browser.
    const auto showList = [&] { ++listsShown; };
    const auto browse = [&] (const juce::URL& url) { opened.add (url.toString (false)); };

    EXPECT_TRUE (PluginListCommands::perform (204, showList, browse));
    EXPECT_TRUE (PluginListCommands::perform (208, showList, browse));
    EXPECT_FALSE (PluginListCommands::perform (0, showList, browse));
    EXPECT_FALSE (PluginListCommands::perform (205, showList, browse));

    // Four calls were made, but 0 and 205 were refused. A refused id must return false and also
    // leave both callbacks alone, so each has run exactly once.
    EXPECT_EQ (listsShown, 1);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_TRUE (opened[0].endsWith ("/products/"));
}
