#include "online/API_Adaptor.h"

#include "framework/state/Notifications.h"
#include "framework/state/PresetFiles.h"
#include "framework/state/SupportFolders.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

// The web client facing a hostile or broken service: each test plays a table of crafted replies
// and checks that nothing crashes or hangs (every wait is bounded), that nothing is written
// outside the content folders, and that the user's files and account stay as they were.

namespace
{
    struct HostileReplies : ::testing::Test
    {
        HostileReplies()
        {
            API_Adaptor::setBaseAddress (service.getBaseAddress());
            client->setUserData (account);
            setNotificationSink ([this] (const juce::String& text) { notifications.add (text); });
        }

        ~HostileReplies() override
        {
            client.reset();
            setNotificationSink (nullptr);
            API_Adaptor::setBaseAddress ({});
            folder.deleteRecursively();
        }

        /** Every file below the application-data root, as paths relative to it. */
        static juce::StringArray filesBelowRoot()
        {
            const juce::File root (juce::String (std::getenv (appDataRootVariable)));
            juce::StringArray paths;

            for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
                paths.add (entry.getFile().getRelativePathFrom (root));

            paths.sort (false);
            return paths;
        }

        /** Runs the message loop until the client has nothing queued or downloading, and the
            service has had at least n requests.
        */
        bool settledAfter (int n)
        {
            return runMessageLoopUntil ([&]
            {
                return service.getRequests().size() >= n && client->getNumQueuedRequests() == 0
                    && ! client->isDownloading ({});
            }, 120000);
        }

        StandInService service;
        juce::ValueTree account { "userData" };
        std::unique_ptr<API_Adaptor> client = std::make_unique<API_Adaptor>();
        juce::StringArray notifications;
        juce::File folder { supportFolder (SupportArea::content).getChildFile ("Downloads").getChildFile ("hostile") };
    };

    StandInService::Reply replyOf (const juce::String& text, int status = 200, bool sendLength = true)
    {
        StandInService::Reply reply;
        reply.status = status;
        reply.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        reply.sendLength = sendLength;
        return reply;
    }

    juce::String nested (int levels, bool closed)
    {
        return "<?xml version=\"1.0\"?>" + juce::String::repeatedString ("<a>", levels)
             + (closed ? juce::String::repeatedString ("</a>", levels) : juce::String());
    }
}

//==============================================================================
// A download replaces a preset only with a whole, valid preset file: never with an empty body,
// an error's text, a file cut short, or one nested deep enough to crash whoever reads it.
TEST_F (HostileReplies, APresetIsReplacedOnlyByAWholePresetFile)
{
    const auto preset = PresetFiles::getUserPresetsFolder().getChildFile ("Hostile/Core/Kept Lead.fx");
    const juce::String original ("<Preset name=\"Kept Lead\"><State gain=\"0.5\"/></Preset>");
    preset.getParentDirectory().createDirectory();
    preset.replaceWithText (original);
    const auto filesBefore = filesBelowRoot();

    StandInService::Reply cutShort = replyOf (original);
    cutShort.announcedLength = original.length() + 100;

    struct Case { const char* what; StandInService::Reply reply; };
    const Case cases[] = {
        { "an empty body",                       replyOf ({}) },
        { "an error as JSON",                    replyOf (R"({"error": "no such preset"})") },
        { "cut short without a length",          replyOf ("<Preset name=\"Kept Lead\"><State gain=\"0.", 200, false) },
        { "cut short of its length",             cutShort },
        { "a server error with a preset",        replyOf (original, 500) },
        { "nested deep, never closed",           replyOf (nested (300000, false), 200, false) },
        { "nested deep and whole",               replyOf (nested (300000, true)) },
        { "not XML at all",                      replyOf ("Kept Lead") },
    };

    int requests = 0;

    for (const auto& c : cases)
    {
        service.setReply ("/presets/download_preset/", c.reply);
        client->downloadPreset ("Kept Lead", "Hostile", "Core");
        ASSERT_TRUE (settledAfter (++requests)) << c.what;

        EXPECT_EQ (preset.loadFileAsString(), original) << c.what;
        EXPECT_EQ (filesBelowRoot(), filesBefore) << c.what << ": a file was left or written";
    }

    // A whole preset does replace it.
    const juce::String newer ("<Preset name=\"Kept Lead\"><State gain=\"0.75\"/></Preset>");
    service.setReply ("/presets/download_preset/", replyOf (newer, 200, false));
    client->downloadPreset ("Kept Lead", "Hostile", "Core");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return preset.loadFileAsString() == newer; }, 120000));

    preset.getParentDirectory().getParentDirectory().deleteRecursively();
}

// Downloads that trickle a byte now and then end below the speed floor, so they cannot hold
// every download place: one asked for after them still arrives.
TEST_F (HostileReplies, TricklingDownloadsEndAndFreeTheirPlaces)
{
    StandInService::Reply trickle;
    trickle.body.setSize (100000, true);
    trickle.trickleMs = 100;
    service.setReply ("/files/slow.wav", trickle);
    service.setReply ("/files/fast.wav", replyOf ("RIFF fast"));
    folder.createDirectory();

    for (int i = 0; i <= API_Adaptor::maxDownloadTasks; ++i)
        client->startDownload (juce::URL (service.getBaseAddress() + "files/slow.wav"),
                               folder.getChildFile ("slow " + juce::String (i) + ".wav"));

    const auto fast = folder.getChildFile ("fast.wav");
    client->startDownload (juce::URL (service.getBaseAddress() + "files/fast.wav"), fast);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return fast.existsAsFile(); }, 120000))
        << "the trickling downloads kept every place";
    EXPECT_EQ (fast.loadFileAsString(), "RIFF fast");

    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! client->isDownloading ({}); }, 120000));

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false))
        EXPECT_EQ (entry.getFile(), fast) << "a trickled download was kept";
}

// A reply of the largest size, whatever it holds, is read in bounded time, and the client then
// goes at once: neither its caller nor its end waits for a reading without end.
TEST_F (HostileReplies, AHugeReplyIsReadInBoundedTimeAndTheClientGoesAtOnce)
{
    const auto items = (int) (API_Adaptor::maxStoreReplyBytes / 2) - 8;
    service.setReply ("/presets/get_preset/", "[1" + juce::String::repeatedString (",1", items - 1) + "]");

    // Asked and destroyed beside the test, so a reading that never ends fails the test instead of
    // hanging it.
    auto done = std::make_shared<juce::WaitableEvent>();
    std::thread ([done, owned = std::move (client)] () mutable
    {
        owned->getPresetById (3, true);
        owned.reset();
        done->signal();
    }).detach();

    EXPECT_TRUE (done->wait (60000)) << "the reply was still being read";
}

// Each kind of reply has its cap: a longer one ends the transfer and counts as no reply, so
// nothing reads it (sign-in and purchase replies are read on the message thread).
TEST_F (HostileReplies, RepliesLongerThanTheirKindsCapAreNotRead)
{
    const auto padded = [] (const juce::String& head, juce::int64 size)
    {
        return head + "\"pad\": \"" + juce::String::repeatedString ("x", (int) size) + "\"}";
    };

    account.setProperty ("id", 7, nullptr);

    service.setReply ("/customer/login/", padded (R"({"id": 12, "email": "a@b.c", )", API_Adaptor::maxAccountReplyBytes));
    EXPECT_FALSE (client->login ("a@b.c", "pw").hasProperty ("id"));

    service.setReply ("/presets/purchase/", padded (R"({"balance": "12.30", )", API_Adaptor::maxPurchaseReplyBytes));
    EXPECT_FALSE (client->purchasePreset (3));
    EXPECT_FALSE (account.hasProperty ("balance"));

    service.setReply ("/presets/get_preset/", padded (R"({"id": 3, )", API_Adaptor::maxStoreReplyBytes));
    EXPECT_TRUE (client->getPresetById (3, true).text.isEmpty());

    // Just under each cap, they are read.
    service.setReply ("/customer/login/", padded (R"({"id": 12, "email": "a@b.c", )", API_Adaptor::maxAccountReplyBytes - 100));
    EXPECT_EQ ((int) client->login ("a@b.c", "pw")["id"], 12);
}

// An asset link is fetched only from the service's own host.
TEST_F (HostileReplies, AssetFilesComeOnlyFromTheServicesHost)
{
    StandInService elsewhere;
    elsewhere.setReply ("/files/hostile/x.wav", replyOf ("RIFF elsewhere"));
    service.setReply ("/files/hostile/y.wav", replyOf ("RIFF here"));

    client->downloadAssetFile (juce::URL (elsewhere.getBaseAddress() + "files/hostile/x.wav"));
    client->downloadAssetFile (juce::URL (service.getBaseAddress() + "files/hostile/y.wav"));

    const auto here = juce::File (API_Adaptor::getLocalFileForUrl (juce::URL (service.getBaseAddress() + "files/hostile/y.wav"), false));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return here.existsAsFile() && ! client->isDownloading ({}); }, 60000));

    EXPECT_TRUE (elsewhere.getRequests().isEmpty());
    EXPECT_FALSE (juce::File (API_Adaptor::getLocalFileForUrl (juce::URL (elsewhere.getBaseAddress() + "files/hostile/x.wav"), false)).exists());
    here.getParentDirectory().deleteRecursively();
}

// A purchase is complete only when the reply carries a balance: a number or the text of one.
TEST_F (HostileReplies, APurchaseCompletesOnlyWithABalance)
{
    account.setProperty ("id", 7, nullptr);
    account.setProperty ("balance", "20.00", nullptr);

    struct Case { const char* reply; bool bought; };
    const Case cases[] = {
        { R"({"balance": null})",          false },
        { R"({"balance": ""})",            false },
        { R"({"balance": "lots"})",        false },
        { R"({"balance": "12.3.4"})",      false },
        { R"({"balance": false})",         false },
        { R"({"balance": true})",          false },
        { R"({"balance": -5})",            false },
        { R"({"balance": {}})",            false },
        { R"({"balance": [1]})",           false },
        { R"({"balance": "12.30"})",       true },
        { R"({"balance": 12})",            true },
        { R"({"balance": 12.5})",          true },
    };

    for (const auto& c : cases)
    {
        account.setProperty ("balance", "20.00", nullptr);
        service.setReply ("/presets/purchase_pack/", c.reply);
        notifications.clear();

        EXPECT_EQ (client->purchasePack (3), c.bought) << c.reply;
        EXPECT_EQ (notifications, juce::StringArray (c.bought ? "Purchase Complete!" : "Purchase Failed!")) << c.reply;

        if (! c.bought)
            EXPECT_EQ (account["balance"].toString(), "20.00") << c.reply;
    }
}
