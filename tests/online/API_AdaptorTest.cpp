#include "online/API_Adaptor.h"

#include "framework/state/PresetFiles.h"
#include "framework/state/SupportFolders.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
    /** A client pointed at a stand-in service for the test's lifetime. */
    struct WebClient : ::testing::Test
    {
        // The client member is already built when this body runs, so the address is set after its
        // construction but before any test uses it.
        WebClient()     { API_Adaptor::setBaseAddress (service.getBaseAddress()); }
        // The client is destroyed before the address is cleared and while the service still
        // exists. A test may have destroyed it already; resetting an empty pointer does nothing.
        ~WebClient()    { client.reset(); API_Adaptor::setBaseAddress ({}); }

        juce::URL endpoint (const juce::String& path) const   { return juce::URL (service.getBaseAddress() + path); }

        /** Counts the client's change messages. */
        struct Counter : juce::ChangeListener
        {
            // JUCE delivers change messages on the message thread, the one the test itself runs,
            // so a plain int is enough. Several changes may arrive as one call, so tests compare
            // with "at least".
            void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
            int count = 0;
        };

        StandInService service;
        std::unique_ptr<API_Adaptor> client = std::make_unique<API_Adaptor>();
        Counter changes;
    };

    juce::File downloadsFolder()    { return supportFolder (SupportArea::content).getChildFile ("Downloads"); }
}

//==============================================================================
TEST_F (WebClient, ARequestStillQueuedIsNotQueuedTwiceAndANewerReplyReplacesItsEndpoints)
{
    service.setReply ("/store/search/", R"({"page": 1})");
    service.setReply ("/busy/", StandInService::Reply { 200, {}, 0, true, true });

    client->addChangeListener (&changes);
    client->addRequest (endpoint ("busy/"), API_Adaptor::formPost, {});
    // Without this wait the worker could take the first "bass" before the second is added, and the
    // second would then no longer be a duplicate of a queued request.
    ASSERT_TRUE (service.waitForRequests (1));   // the worker is busy with it

    const auto search = [&] (const char* words) { return endpoint ("store/search/").withParameter ("text", words); };
    // Of these three only the second is dropped: the same address with other parameters ("lead")
    // is a request of its own. With the busy one, the service sees three requests.
    client->addRequest (search ("bass"), API_Adaptor::formPost, {});
    client->addRequest (search ("bass"), API_Adaptor::formPost, {});
    client->addRequest (search ("lead"), API_Adaptor::formPost, {});
    service.releaseHeldReplies ("/busy/");

    // The replies are cached on the worker before their change message reaches the message
    // thread: both are waited for. Several arrivals may be told by one message.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        // A size of two is not enough to wait for: the "bass" reply also makes two, beside the
        // busy one, until "lead" replaces it. The size is tested first so that the second entry is
        // read only when it exists.
        const auto cached = client->getResponses();
        return cached.size() == 2 && cached[1].url.getParameterValues()[0] == "lead" && changes.count >= 1;
    }, 20000));
    client->removeChangeListener (&changes);

    const auto requests = service.getRequests();
    ASSERT_EQ (requests.size(), 3);
    EXPECT_EQ (requests[1].fields["text"], "bass");
    EXPECT_EQ (requests[2].fields["text"], "lead");

    // The two search replies share an endpoint: only the newer stays.
    const auto cached = client->getResponses();
    ASSERT_EQ (cached.size(), 2);
    EXPECT_EQ (cached[1].url.getParameterValues()[0], "lead");
    // The address is given here without its text parameter and still finds the reply, so this
    // lookup goes by endpoint alone.
    EXPECT_EQ ((int) client->findResponse (endpoint ("store/search/")).tree["page"], 1);

    // Consumed replies are removed by address and parameters, ignoring case.
    auto consumed = cached[1];
    consumed.url = juce::URL (service.getBaseAddress().toUpperCase() + "store/search/").withParameter ("text", "LEAD");
    // Only the reply to the busy request is left after this.
    client->removeResponsesFor (consumed);
    EXPECT_EQ (client->getResponses().size(), 1);
    // An index past the end gives an empty response, not an error.
    EXPECT_EQ (client->getResponse (5).url, juce::URL());
}

// An age is the unsigned difference of two counter values, which stays right when the 32-bit
// counter passes zero.
TEST_F (WebClient, RepliesAgeOutAfterFiveSecondsAcrossTheCountersWrap)
{
    // Starts 1000 below the largest value. Adding 4999 wraps to 3998, yet the difference is still
    // 4999, under the limit of 5000; two more make 5001 and the reply goes.
    juce::uint32 t = 0xffffffffu - 1000u;
    client->setClock ([&] { return t; });
    // Stores a reply directly, with no request, stamped with the clock set above.
    client->storeResponse (endpoint ("a/"), "{}");

    t += 4999;   // wrapped past zero
    client->removeOldResponses();
    EXPECT_EQ (client->getResponses().size(), 1);

    t += 2;
    client->removeOldResponses();
    EXPECT_TRUE (client->getResponses().isEmpty());
}

// The change message and the cache are separate: the owner hears of each finished request, whether
// or not its reply was kept.
TEST_F (WebClient, WhatIsCachedAndWhatTheOwnerHears)
{
    service.setReply ("/file/", "file moved");
    client->addChangeListener (&changes);

    // A reply beginning "file" is not cached, yet the owner is told.
    client->addRequest (endpoint ("file/"), API_Adaptor::formPost, {});
    ASSERT_TRUE (runMessageLoopUntil ([&] { return changes.count >= 1; }, 20000));
    EXPECT_TRUE (client->getResponses().isEmpty());

    // No connection (no service at the base address): an empty reply with an empty tree.
    API_Adaptor::setBaseAddress ({});
    client->addRequest (juce::URL ("customer/login/"), API_Adaptor::formPost, {});
    // The count runs on from the first request, so the second message brings it to two.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return changes.count >= 2; }, 20000));
    client->removeChangeListener (&changes);

    // A failed connection leaves an entry in the cache like a reply does; its owner recognises it
    // by the empty text and the bare "response" tree.
    const auto cached = client->getResponses();
    ASSERT_EQ (cached.size(), 1);
    EXPECT_TRUE (cached[0].text.isEmpty());
    EXPECT_EQ (cached[0].tree.getType().toString(), "response");
    EXPECT_EQ (cached[0].tree.getNumProperties() + cached[0].tree.getNumChildren(), 0);
}

// The hook makes another reply the newest in the cache before the call returns. A call that
// answered with the last cached entry would hand back the news instead of the login.
TEST_F (WebClient, ASynchronousCallReturnsItsOwnReplyNotTheNewestCached)
{
    service.setReply ("/customer/login/", R"({"response": "Login Successful"})");

    // Another thread stores another endpoint's reply while this call is stored.
    client->onResponse = [this]
    {
        client->onResponse = nullptr;
        client->storeResponse (endpoint ("marketing/get_news/"), R"({"news": "x"})");
    };

    // With true the call waits and returns the reply itself; with false, further down, it only
    // queues the request and returns an empty reply at once.
    const auto reply = client->sendRequest (endpoint ("customer/login/").withParameter ("email", "a@b.c"), true);
    EXPECT_EQ (reply.tree["response"].toString(), "Login Successful");
    EXPECT_EQ (client->getResponses().getLast().tree["news"].toString(), "x");

    const auto queued = client->sendRequest (endpoint ("customer/login/"), false);
    EXPECT_TRUE (queued.text.isEmpty());
}

//==============================================================================
TEST_F (WebClient, LocalFilesOfAddressesStayInsideTheirFolder)
{
    const auto base = service.getBaseAddress();
    const auto downloads = downloadsFolder();

    struct Case { juce::String address; juce::File expected; };
    // In the accepted cases underscores, "+" and "%20" become spaces, the numeric folder 5462
    // becomes 1, and a query after a clip's name is ignored. A preset's place comes from its query
    // instead of its path.
    const Case cases[] = {
        { base + "clips/5462/Kick_01+Hard.wav", downloads.getChildFile ("clips/1/Kick 01 Hard.wav") },
        { base + "clips/Big%20Room.wav?x=1", downloads.getChildFile ("clips/Big Room.wav") },
        { base + "presets/download_preset/?product_name=Synth&preset_name=Bass",
          PresetFiles::getUserPresetsFolder().getChildFile ("Synth/Bass.fx") },
        // Whatever the server puts in a path, nothing lands outside the folder.
        { base + "clips/../../escape.wav", {} },
        { base + "clips/%2E%2E/%2E%2E/escape.wav", {} },
        { base + "clips/%2E%2E%2F%2E%2E%2Fescape.wav", {} },
        { base + "clips//abs/escape.wav", {} },
        { base + "~/escape.wav", {} },
        { base + "presets/download_preset/?product_name=..&preset_name=Bass", {} },
        { base + "presets/download_preset/?product_name=Synth&preset_name=../../x", {} },
    };

    // A default File has an empty full path, so an expected {} means the address must give no
    // local file at all.
    for (const auto& c : cases)
        EXPECT_EQ (API_Adaptor::getLocalFileForUrl (juce::URL (c.address), false), c.expected.getFullPathName()) << c.address;
}

// Four downloads run together: one whose file is present, one that replaces a preset, one whose
// name changes, and one the service answers with 404.
TEST_F (WebClient, DownloadsLandWholeOrNotAtAll)
{
    const auto folder = downloadsFolder().getChildFile ("dl");
    folder.createDirectory();

    StandInService::Reply body;
    body.body.append ("new content", 11);
    // Any path without a reply of its own gets this body. If present.wav were fetched after all,
    // its "old" would turn into "new content".
    service.setDefaultReply (body);
    service.setReply ("/missing.wav", StandInService::Reply { 404, {}, 0, true, false });

    // A preset and a picture replace a file only as whole files of their kind.
    const juce::String newPreset ("<Preset name=\"new content\"><State/></Preset>");
    service.setReply ("/old.fx", newPreset);

    StandInService::Reply picture;
    {
        // The stream lives in its own block because its destructor trims the memory block to the
        // bytes really written; the reply must be copied only after that.
        juce::MemoryOutputStream png (picture.body, false);
        juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 2, 2, true), png);
    }
    service.setReply ("/a_b.png", picture);

    const auto present = folder.getChildFile ("present.wav");
    present.replaceWithText ("old");
    const auto preset = folder.getChildFile ("old.fx");
    preset.replaceWithText ("old");

    client->addChangeListener (&changes);
    client->startDownload (endpoint ("present.wav"), present);                          // present: left alone
    client->startDownload (endpoint ("old.fx"), preset);                                // a preset: replaced
    client->startDownload (endpoint ("a_b.png"), folder.getChildFile ("a_b.png"));      // "_" becomes " "
    client->startDownload (endpoint ("missing.wav"), folder.getChildFile ("missing.wav"));
    // The downloads finish on other threads, so the test waits until none is left and at least one
    // change message has arrived.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! client->isDownloading ({}) && changes.count >= 1; }, 20000));
    client->removeChangeListener (&changes);

    EXPECT_EQ (present.loadFileAsString(), "old");
    EXPECT_EQ (preset.loadFileAsString(), newPreset);
    juce::MemoryBlock landed;
    EXPECT_TRUE (folder.getChildFile ("a b.png").loadFileAsData (landed) && landed == picture.body);
    EXPECT_FALSE (folder.getChildFile ("missing.wav").exists());
    // No temporary file may stay behind, neither from the downloads that succeeded nor from the
    // failed one.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
    EXPECT_EQ (client->getDownloadPercent(), 0);

    folder.deleteRecursively();
}

TEST_F (WebClient, TheThirtyThirdDownloadWaitsForASlotAndACancelledOneLeavesNoFile)
{
    const auto folder = downloadsFolder().getChildFile ("many");
    folder.createDirectory();

    StandInService::Reply held;
    held.body.append ("x", 1);
    held.held = true;
    service.setDefaultReply (held);

    // Fills every slot with a download whose reply is held, so none can finish by itself and free
    // its slot.
    for (int i = 0; i < API_Adaptor::maxDownloadTasks; ++i)
        client->startDownload (endpoint ("slow/" + juce::String (i) + ".wav"), folder.getChildFile (juce::String (i) + ".wav"));

    const auto last = folder.getChildFile ("last.wav");
    client->startDownload (endpoint ("last.wav"), last);
    // A download still waiting for a slot already counts as downloading.
    EXPECT_TRUE (client->isDownloading (last.getFullPathName()));
    // Makes sure the slots are really taken before one is released: all 32 requests have reached
    // the service by then.
    ASSERT_TRUE (service.waitForRequests (API_Adaptor::maxDownloadTasks));

    // One slot frees; the waiting download takes it and completes.
    service.releaseHeldReplies ("/slow/0.wav");
    service.releaseHeldReplies ("/last.wav");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return last.existsAsFile(); }, 20000));
    EXPECT_TRUE (folder.getChildFile ("0.wav").existsAsFile());

    // The client goes while 31 downloads stall: they end, and leave nothing behind.
    client.reset();
    // The two files are 0.wav and last.wav. The count covers every file in the folder, so a
    // partial or temporary file from one of the 31 ended downloads would show here.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 2);
    folder.deleteRecursively();
}
