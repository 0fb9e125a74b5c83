/*
 * Downloads one preset for each pair of pack and preset names and checks where its file lands, if
 * anywhere. The pack name comes from the service's get_preset reply, the preset name from the tree
 * given to the downloader. The service's address is a static setting, so it is set before an
 * API_Adaptor is made and reset at the end. Each row restores the user's preset, sets the reply,
 * waits for the finish callback and compares the files found with those expected.
 */
#include "library/PackDownloader.h"

#include "framework/state/PresetFiles.h"
#include "framework/state/SupportFolders.h"
#include "library/PackTestSupport.h"
#include "online/API_Adaptor.h"
#include "support/MessageLoop.h"
#include "support/RedirectedHome.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
    // The id matches the pack_id in the store record, and the plugin is the product folder in the
    // expected paths.
    juce::ValueTree packWithPreset (const juce::String& presetName)
    {
        juce::ValueTree pack ("pack"), presets ("presets"), preset ("preset");
        pack.setProperty ("id", 12, nullptr);
        pack.setProperty ("plugin", "Morvel", nullptr);
        preset.setProperty ("name", presetName, nullptr);
        presets.appendChild (preset, nullptr);
        pack.appendChild (presets, nullptr);
        return pack;
    }

    juce::String storeRecordNaming (const juce::String& pack)
    {
        // The var takes shared ownership of the raw object, so it needs no delete.
        auto* record = new juce::DynamicObject();
        record->setProperty ("pack_id", 12);
        record->setProperty ("pack", pack);
        record->setProperty ("asset_id", -1);
        return "[" + juce::JSON::toString (juce::var (record), true) + "]";
    }
}

//==============================================================================
// Store records name the pack a preset goes into, and the pack's own list names the presets:
// whatever they say, a download lands inside the user's presets folder, in one legal folder,
// and never replaces the user's own preset.
TEST (PackDownloaderNames, HostileNamesNeverWriteOutsideThePresetsFolderNorOverTheUsersOwnPresets)
{
    RedirectedHome home;
    StandInService service;
    API_Adaptor::setBaseAddress (service.getBaseAddress());

    const auto content = supportFolder (SupportArea::content);
    const auto presets = PresetFiles::getUserPresetsFolder();
    const auto mine = presets.getChildFile ("Morvel/User/Dropped.fx");
    // Differs from the downloaded text by the mine attribute, so an overwrite shows up in the
    // content.
    const juce::String myText ("<Preset name=\"Dropped\"><state mine=\"1\"/></Preset>");

    StandInService::Reply download;
    const juce::String downloaded ("<Preset name=\"Dropped\"><state/></Preset>");
    download.body.append (downloaded.toRawUTF8(), downloaded.getNumBytesAsUTF8());
    service.setReply ("/presets/download_preset/", download);

    // A null lands means that no new file may appear.
    struct Case { const char* pack; juce::String preset; const char* lands; };   // below the presets folder

    // Pack names are expected to be reduced to one legal folder: "a/b" loses its separator and
    // gives "ab", "~root" gives "root". Those with nothing usable left, and the user's own folder
    // in either case, are refused. A "~root" preset is refused, although a pack of that name is
    // not.
    const Case cases[] =
    {
        { "~", "Dropped", nullptr },
        { "~root", "Dropped", "Morvel/root/Dropped.fx" },
        { "~/..", "Dropped", nullptr },
        { "..", "Dropped", nullptr },
        { "../../..", "Dropped", nullptr },
        { "a/b", "Dropped", "Morvel/ab/Dropped.fx" },
        { "/tmp", "Dropped", "Morvel/tmp/Dropped.fx" },
        { "CON", "Dropped", "Morvel/CON_/Dropped.fx" },
        { "", "Dropped", nullptr },
        { "User", "Dropped", nullptr },
        { "user", "Dropped", nullptr },
        { "Gift", "~", nullptr },
        { "Gift", "~root", nullptr },
        { "Gift", juce::String::repeatedString ("Long", 100), nullptr },
        { "Gift", "Dropped", "Morvel/Gift/Dropped.fx" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("pack \"") + c.pack + "\", preset \"" + c.preset.substring (0, 20) + "\"");
        mine.getParentDirectory().createDirectory();
        ASSERT_TRUE (mine.replaceWithText (myText));
        service.setReply ("/presets/get_preset/", storeRecordNaming (c.pack));

        // Declared outside the downloader's scope because the callback holds a reference to it.
        std::atomic<bool> finished { false };
        {
            PackDownloader downloader (std::make_unique<API_Adaptor>(), [&finished] { finished = true; });
            downloader.start (packWithPreset (c.preset));
            ASSERT_TRUE (runMessageLoopUntil ([&] { return finished.load(); }, 30000));
        }

        EXPECT_EQ (mine.loadFileAsString(), myText);
        EXPECT_TRUE (home.written().isEmpty()) << home.written().joinIntoString (", ");
        // Where "~root" would lead if it were expanded as a home folder.
        EXPECT_FALSE (juce::File ("/root/Dropped.fx").exists());
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("~.fx").exists());

        // The content folder holds the user's preset and at most the one download.
        juce::StringArray files;

        // Folders end with a slash in the listing and are left out, so an empty folder left behind
        // does not count.
        for (const auto& path : PackTestSupport::listing (content))
            if (! path.endsWithChar ('/') && ! path.startsWith ("Library/"))   // the content library's own files
                files.add (path);

        juce::StringArray expected ("Presets/Morvel/User/Dropped.fx");

        if (c.lands != nullptr)
            expected.add ("Presets/" + juce::String (c.lands));

        // The comparison is of joined text, so order matters: Gift was added after User but must
        // come before it.
        expected.sort (false);
        EXPECT_EQ (files.joinIntoString (", "), expected.joinIntoString (", "));

        // Without this, a file that landed in one row would appear in the next row's listing.
        presets.getChildFile ("Morvel").deleteRecursively();
    }

    API_Adaptor::setBaseAddress ({});
}
