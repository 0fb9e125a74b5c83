#include "online/API_Adaptor.h"

#include "framework/state/Notifications.h"
#include "framework/state/PresetFiles.h"
#include "framework/state/SupportFolders.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace API_AdaptorStoreTestFile
{
namespace
{
    // The service is declared before the client, so it is built first and is still there to answer
    // while the client shuts down.
    struct StoreRequests : ::testing::Test
    {
        StoreRequests()
        {
            API_Adaptor::setBaseAddress (service.getBaseAddress());
            client->setUserData (account);
            setNotificationSink ([this] (const juce::String& text) { notifications.add (text); });
        }

        // The client goes first, while the service, the sink and the notifications it may still
        // use exist. The sink captures this fixture, so it must be removed before the members are
        // destroyed.
        ~StoreRequests() override
        {
            client.reset();
            setNotificationSink (nullptr);
            API_Adaptor::setBaseAddress ({});
        }

        // Returns the log once it holds at least n requests, possibly more. A time-out fails the
        // test but still returns, so a caller may get fewer than n.
        juce::Array<StandInService::Request> requestsOnceThereAre (int n)
        {
            // Generous: an upload at the size limit is streamed whole to the stand-in service first,
            // which takes minutes under AddressSanitizer (200 MB through TLS).
            EXPECT_TRUE (runMessageLoopUntil ([&] { return service.getRequests().size() >= n; }, 600000));
            return service.getRequests();
        }

        StandInService service;
        juce::ValueTree account { "userData" };
        std::unique_ptr<API_Adaptor> client = std::make_unique<API_Adaptor>();
        juce::StringArray notifications;
    };

    // Writes a request as its path followed by name=value pairs in the order received, so a
    // comparison pins the order of the fields as well as their values.
    juce::String fieldsOf (const StandInService::Request& r)
    {
        juce::StringArray parts;

        for (int i = 0; i < r.fields.size(); ++i)
            parts.add (r.fields.getAllKeys()[i] + "=" + r.fields.getAllValues()[i]);

        return r.path + " " + parts.joinIntoString (" ");
    }
}

// Four calls make five requests: the search for kind 2 asks both for presets and for preset packs.
// Each endpoint takes only its own part of the query: the tempo range goes to the clip pack search
// alone, and the platform is sent as searchPlatform there but as product_name for presets.
TEST_F (StoreRequests, SearchesSendTheFieldsOfTheirQuery)
{
    account.setProperty ("email", "sam@example.invalid", nullptr);

    API_Adaptor::SearchQuery slow;
    slow.text = "kick";
    slow.packId = 12;
    slow.packName = "Drums";
    slow.bpmLow = 79.0f;
    slow.bpmHigh = 84.0f;
    slow.artistName = "Ana";
    slow.platform = "Morvel";

    auto presets = slow;
    presets.kind = 2;
    presets.ownedOnly = true;

    client->searchAudio (slow);
    client->searchClipPacks (slow);
    client->search (presets, false);
    // The brackets and the ampersand are dropped from the name while the spaces around them stay,
    // which gives the double space in "Kick hard  snare.wav".
    client->getAudioInfoByFilename ("Kick (hard) & snare.wav", false, "Drums");

    const auto requests = requestsOnceThereAre (5);
    const juce::StringArray expected {
        "/audioclip/search_audio/ search=kick pack_id=12 page=1 artist=Ana email=sam@example.invalid",
        "/clip/search_packs/ search=kick searchPlatform=Morvel page=1 bpm_low=79 bpm_high=84 artist=Ana email=sam@example.invalid",
        "/presets/get_presets/ product_name=Morvel user_email=sam@example.invalid page=1 pack_id=12 search=kick owned_only=1",
        "/presets/search_packs/ search=kick product_name=Morvel page=1 email=sam@example.invalid",
        "/clip/get_audio_info/ pack=Drums email=sam@example.invalid filename=Kick hard  snare.wav",
    };

    // A missing request reads as an empty one, because a JUCE array returns a default element for
    // an index out of range; the comparison then fails instead of crashing.
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (fieldsOf (requests[i]), expected[i]);
}

// Starting at page 2 of 3, the first call for more sends page 3 and the second sends nothing and
// leaves the current page at 3.
TEST_F (StoreRequests, TheNextPageIsAskedForOnlyWhileThereIsOne)
{
    API_Adaptor::SearchQuery q;
    q.kind = 3;
    q.page = 2;
    q.numPages = 3;
    client->search (q, false);
    client->requestNextPage();   // page 3 of 3
    client->requestNextPage();   // nothing more

    const auto requests = requestsOnceThereAre (2);
    EXPECT_EQ (requests[1].fields["page"], "3");
    EXPECT_EQ (client->getCurrentSearch().page, 3);

    // That nothing was sent cannot be waited for directly. Had a page 4 been asked for, it would
    // sit at index 2 of the log and this request behind it.
    client->getClipPackInfo (4);   // the next request logged is this one
    EXPECT_EQ (requestsOnceThereAre (3)[2].path, "/clip/get_pack_info/");
}

// A preset that is already owned counts as bought and nothing is told, while for a pack the same
// reply is a failure with the service's message shown. An empty reply is a failure with the
// client's own text.
TEST_F (StoreRequests, PurchasesAnswerAsTheServiceSaid)
{
    // A null told means that no notification may appear at all.
    struct Case { bool preset; const char* reply; bool bought; const char* told; };
    const Case cases[] = {
        { true,  R"({"balance": "12.30"})", true, "Purchase Complete!" },
        { true,  R"({"error_message": "Already Owned"})", true, nullptr },
        { false, R"({"error_message": "Already Owned"})", false, "Already Owned" },
        { false, R"({"error_message": "Insufficient funds"})", false, "Insufficient funds" },
        { true,  "", false, "Purchase Failed!" },
    };

    // A value tree is a reference to shared data, so the client sees an id set after setUserData,
    // and the test sees the balance the client writes.
    account.setProperty ("id", 7, nullptr);

    for (const auto& c : cases)
    {
        service.setReply (c.preset ? "/presets/purchase/" : "/presets/purchase_pack/", c.reply);
        notifications.clear();
        EXPECT_EQ (c.preset ? client->purchasePreset (3) : client->purchasePack (3), c.bought) << c.reply;
        EXPECT_EQ (notifications, c.told != nullptr ? juce::StringArray (c.told) : juce::StringArray()) << c.reply;
    }

    // The balance came with the first reply only; the four error or empty replies after it left it
    // alone. Comparing text shows the trailing zero survived, which a number would lose.
    EXPECT_EQ (account["balance"].toString(), "12.30");   // kept as sent
    EXPECT_EQ (service.getRequests()[0].fields["user_id"], "7");

    // Without an id both kinds of purchase stop before the network: each tells the user once and
    // the request count does not move.
    account.removeProperty ("id", nullptr);
    notifications.clear();
    const auto before = service.getRequests().size();
    EXPECT_FALSE (client->purchasePack (3));
    client->purchaseClip (5);
    EXPECT_EQ (notifications, juce::StringArray ({ "Not Logged In!", "Not Logged In!" }));
    EXPECT_EQ (service.getRequests().size(), before);
}

// "TW Tessel EQ" loses its prefix both in the folder and in the product_name sent, and "old_lead"
// becomes "Old Lead.fx".
TEST_F (StoreRequests, APresetDownloadLandsInTheProductFolderWithoutItsPrefix)
{
    StandInService::Reply preset;
    // Nine bytes are the text without its terminating zero, so the file read back compares equal.
    preset.body.append ("<preset/>", 9);
    service.setReply ("/presets/download_preset/", preset);

    client->downloadPreset ("old_lead", "TW Tessel EQ", "Core");
    const auto target = PresetFiles::getUserPresetsFolder().getChildFile ("Tessel EQ/Core/Old Lead.fx");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return target.existsAsFile(); }, 20000));
    EXPECT_EQ (target.loadFileAsString(), "<preset/>");

    const auto request = service.getRequests().getLast();
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.fields["product_name"], "Tessel EQ");
    target.getParentDirectory().getParentDirectory().deleteRecursively();
}

// The first link names another host, so neither way of downloading a clip may start a transfer.
// The second is built from the service's own base address and is fetched.
TEST_F (StoreRequests, OnlyLinksOnTheServicesOwnHostAreFetched)
{
    const auto base = service.getBaseAddress();
    service.setReply ("/clip/get_audio_info/", R"({"download_link": "https://elsewhere.invalid/x.wav"})");
    client->downloadClip (9, {}, false);
    client->downloadClipFile ("x.wav", "Pack");
    EXPECT_FALSE (client->isDownloading ({}));

    StandInService::Reply clip;
    clip.body.append ("RIFF", 4);
    service.setReply ("/files/Drums/kick_1.wav", clip);
    service.setReply ("/clip/get_audio_info/", R"({"preview_link": ")" + base + R"(files/Drums/kick_1.wav"})");
    client->downloadClipFile ("kick_1.wav", "Drums");

    // Only the underscore changes here: unlike a preset's name, a clip's keeps its lower case.
    const auto target = supportFolder (SupportArea::content).getChildFile ("Downloads/Drums/kick 1.wav");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return target.existsAsFile(); }, 20000));
    target.getParentDirectory().deleteRecursively();
}

TEST_F (StoreRequests, UploadsKeepToTheirSizeLimits)
{
    account.setProperty ("id", 7, nullptr);
    service.setReply ("/clip/upload_audio/", R"({"response": "stored"})");

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("uploads", {}, false);
    folder.createDirectory();

    // Makes a file of the given size by setting its length without writing any data, so that files
    // at the upload limit are quick to create.
    const auto sparse = [&] (const char* name, juce::int64 size)
    {
        const auto f = folder.getChildFile (name);
        const auto fd = ::open (f.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY, 0600);
        EXPECT_EQ (::ftruncate (fd, (off_t) size), 0);
        ::close (fd);
        return f;
    };

    // One byte over the limit is refused before anything is sent, even though the call is a
    // synchronous one.
    EXPECT_FALSE (client->uploadAudio (sparse ("over.wav", API_Adaptor::maxUploadBytes + 1), "Pack", true).isValid());
    EXPECT_TRUE (service.getRequests().isEmpty());

    const auto atLimit = sparse ("my_clip.wav", API_Adaptor::maxUploadBytes);
    client->uploadAudio (atLimit, "Pack", false);   // queued: streamed from disk
    // The file is read while it is being sent, so the folder may be deleted only after the service
    // has logged the whole upload.
    const auto requests = requestsOnceThereAre (1);
    EXPECT_EQ (fieldsOf (requests[0]), "/clip/upload_audio/ user_id=7 title=My Clip pack=Pack");
    ASSERT_EQ (requests[0].files.size(), 1);
    EXPECT_EQ (requests[0].files[0].size, API_Adaptor::maxUploadBytes);

    folder.deleteRecursively();
}

} // namespace API_AdaptorStoreTestFile
