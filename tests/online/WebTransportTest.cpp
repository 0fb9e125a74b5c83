/*
 * Sends real transfers to an HTTPS service on the loopback and checks both ends: what the caller
 * gets back and what the service recorded. A test sets a reply for a path, builds a form request
 * or a download, runs it and compares the two. A refused, cancelled or oversized transfer shows as
 * connected being false. Later tests cover the limits of a transfer: certificate, time, size,
 * origin and speed. The fixture calls useStandInServices before each test body, ahead of any
 * transfer.
 */
#include "online/WebTransport.h"

#include "support/StandInService.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
    struct WebTransportTest : ::testing::Test
    {
        void SetUp() override   { useStandInServices(); }

        // Only an unused name is chosen here. Tests that need the folder create it themselves; for
        // the others the deletion in TearDown finds nothing.
        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("morvel-transport", {}, false) };

        void TearDown() override   { folder.deleteRecursively(); }
    };

    // The values hold characters that mean something in a form body. Unescaped, p&ss=word would
    // arrive as the password p and an extra field ss with the value word.
    WebTransport::Request formRequest (const juce::String& address)
    {
        WebTransport::Request request;
        request.address = address;
        request.fields.set ("email", "a+b@example.invalid");
        request.fields.set ("password", "p&ss=word");
        request.fields.set ("user_name", "Sam Smith");
        return request;
    }
}

TEST_F (WebTransportTest, AFormPostArrivesWithItsFieldsInOrderAndReturnsTheReply)
{
    StandInService service;
    service.setReply ("/customer/login/", R"({"response": "ok"})");

    // The base address already ends in a slash, so the path is added without one, yet the service
    // records it as /customer/login/.
    const auto reply = WebTransport::post (formRequest (service.getBaseAddress() + "customer/login/"));

    EXPECT_TRUE (reply.connected) << reply.error;
    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (reply.text, R"({"response": "ok"})");

    const auto requests = service.getRequests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, "/customer/login/");
    // Compared as a list, so the order of the fields counts as well as their names.
    EXPECT_EQ (requests[0].fields.getAllKeys(), juce::StringArray ({ "email", "password", "user_name" }));
    EXPECT_EQ (requests[0].fields["email"], "a+b@example.invalid");
    EXPECT_EQ (requests[0].fields["password"], "p&ss=word");
}

TEST_F (WebTransportTest, AnUploadSendsTheFieldsFirstThenTheFileFromDisk)
{
    StandInService service;
    service.setReply ("/audioclip/upload/", "{}");
    folder.createDirectory();
    const auto file = folder.getChildFile ("clip.wav");
    // The content is left unset, since only the size is compared below.
    juce::MemoryBlock data (300000);
    file.replaceWithData (data.getData(), data.getSize());

    auto request = formRequest (service.getBaseAddress() + "audioclip/upload/");
    // The three values are the field's name, the file on disk and its MIME type. The service must
    // see the bare name clip.wav, without the folder.
    request.files.add ({ "audio_file", file, "audio/wav" });
    const auto reply = WebTransport::post (request);

    EXPECT_TRUE (reply.connected) << reply.error;
    const auto requests = service.getRequests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0].fields.getAllKeys(), juce::StringArray ({ "email", "password", "user_name" }));
    EXPECT_EQ (requests[0].fields["user_name"], "Sam Smith");
    ASSERT_EQ (requests[0].files.size(), 1);
    EXPECT_EQ (requests[0].files[0].name, "audio_file");
    EXPECT_EQ (requests[0].files[0].fileName, "clip.wav");
    EXPECT_EQ (requests[0].files[0].mimeType, "audio/wav");
    EXPECT_EQ (requests[0].files[0].size, 300000);

    // A file missing from disk has to fail the whole post, not send the form without it.
    request.files.getReference (0).file = folder.getChildFile ("missing.wav");
    EXPECT_FALSE (WebTransport::post (request).connected);
}

TEST_F (WebTransportTest, OnlyAVerifiedHttpsPeerCounts)
{
    struct Case { StandInService::Certificate certificate; bool connects; const char* what; };

    // Path, reply and request are the same in each turn and only the certificate changes, so a
    // different outcome comes from the check of the peer.
    for (const auto& c : { Case { StandInService::Certificate::trusted, true, "trusted" },
                           Case { StandInService::Certificate::expired, false, "expired" },
                           Case { StandInService::Certificate::wrongHost, false, "wrong host" },
                           Case { StandInService::Certificate::selfSigned, false, "self-signed" } })
    {
        StandInService service (c.certificate);
        service.setReply ("/x/", "{}");
        const auto reply = WebTransport::post (formRequest (service.getBaseAddress() + "x/"));
        EXPECT_EQ (reply.connected, c.connects) << c.what << ": " << reply.error;
        // No text may reach the caller from a peer that was turned down.
        EXPECT_EQ (reply.text.isEmpty(), ! c.connects) << c.what;
    }

    // Plain http and other schemes are never spoken; addresses off the loopback are refused here.
    StandInService service;
    for (const auto& address : { service.getBaseAddress().replace ("https://", "http://"),
                                 juce::String ("ftp://127.0.0.1/"), juce::String ("https://192.0.2.1/x/") })
    {
        const auto reply = WebTransport::post (formRequest (address));
        EXPECT_FALSE (reply.connected) << address;
        EXPECT_TRUE (reply.error.isNotEmpty()) << address;
    }

    EXPECT_TRUE (service.getRequests().isEmpty());
}

TEST_F (WebTransportTest, ACancelledOrTimedOutTransferEndsWithoutAReply)
{
    StandInService service;
    // The reply is held back far longer than the waits below, so a transfer that ends in time was
    // ended by the flag or by its time limit.
    service.setReply ("/stall/", "{}", 60000);

    // Declared before pending, whose task holds its address. The future's destructor waits for
    // that task, so the flag outlives it even when an assertion leaves the test early.
    std::atomic<bool> cancel { false };
    auto pending = std::async (std::launch::async, [&]
    {
        return WebTransport::post (formRequest (service.getBaseAddress() + "stall/"), &cancel);
    });

    // Cancelling only once the request has arrived makes sure that a transfer under way is
    // stopped, not one that has yet to begin.
    ASSERT_TRUE (service.waitForRequests (1));
    cancel = true;
    ASSERT_EQ (pending.wait_for (std::chrono::seconds (20)), std::future_status::ready);
    const auto cancelled = pending.get();
    EXPECT_FALSE (cancelled.connected);
    EXPECT_EQ (cancelled.error, "cancelled");

    auto request = formRequest (service.getBaseAddress() + "stall/");
    // No cancel flag is passed this time, so it is the limit of 300 ms that has to end the
    // transfer.
    request.timeoutMs = 300;
    const auto timedOut = WebTransport::post (request);
    EXPECT_FALSE (timedOut.connected);
    EXPECT_TRUE (timedOut.text.isEmpty());
}

TEST_F (WebTransportTest, ADownloadFillsItsTargetReportsProgressAndKeepsToItsSizeCap)
{
    StandInService service;
    StandInService::Reply file;
    file.body.setSize (100000);
    // Each byte is its index times 7, cut to eight bits: index 36 gives 252, index 37 gives 259 -
    // 256 = 3. Neighbouring bytes differ, so data shifted by one byte fails the comparison below.
    for (size_t i = 0; i < file.body.getSize(); ++i)
        static_cast<char*> (file.body.getData())[i] = (char) (i * 7);
    // With no length announced, the total is unknown to the receiver, and the size cap further
    // down can only be enforced by counting what arrives.
    file.sendLength = false;
    service.setReply ("/files/a.wav", file);

    folder.createDirectory();
    WebTransport::Download download;
    download.address = service.getBaseAddress() + "files/a.wav";
    download.target = folder.getChildFile ("a.wav");

    juce::int64 lastReceived = 0, lastTotal = 0;
    // Only the last report is kept; it must cover the complete file.
    download.progress = [&] (juce::int64 received, juce::int64 total) { lastReceived = received; lastTotal = total; };

    const auto reply = WebTransport::download (download);
    EXPECT_TRUE (reply.connected) << reply.error;
    EXPECT_EQ (reply.status, 200);
    juce::MemoryBlock written;
    download.target.loadFileAsData (written);
    EXPECT_TRUE (written == file.body);
    EXPECT_EQ (lastReceived, 100000);
    EXPECT_EQ (lastTotal, -1);   // sent without a length

    // One byte less than the 100000 of the file, so a cap that is off by one would let it pass.
    download.maxBytes = 99999;
    const auto capped = WebTransport::download (download);
    EXPECT_FALSE (capped.connected);
    EXPECT_TRUE (capped.error.contains ("larger than"));

    // No reply was set for this path. The service's 404 must come through as the status.
    download.address = service.getBaseAddress() + "files/missing.wav";
    download.maxBytes = 0;
    EXPECT_EQ (WebTransport::download (download).status, 404);
}

namespace
{
    // Only the size matters here. With sendLength false, the receiver learns that size only by
    // counting.
    StandInService::Reply bodyOfSize (size_t bytes, bool sendLength)
    {
        StandInService::Reply reply;
        reply.body.setSize (bytes);
        reply.body.fillWith ('x');
        reply.sendLength = sendLength;
        return reply;
    }

    StandInService::Reply redirectTo (int status, const juce::String& address)
    {
        StandInService::Reply reply;
        reply.status = status;
        reply.headers.set ("Location", address);
        // The length is that of the text without its terminating zero. The body gives a refused
        // redirect some content, so a test notices if that is handed to the caller.
        reply.body.append ("moved", 5);
        return reply;
    }
}

// A reply longer than its kind's cap ends the transfer without a reply, whether it announced its
// length or not; nothing of it is kept.
TEST_F (WebTransportTest, EveryReplyKeepsToItsSizeCap)
{
    StandInService service;
    // Taken from a default request, so the cases below move along when the cap is changed.
    const auto cap = WebTransport::Request().maxReplyBytes;

    struct Case { const char* what; StandInService::Reply reply; bool kept; };
    // The cap is inclusive: a reply of exactly that size is kept, one more byte is not. An
    // announced length can be refused up front, while the unannounced ones have to be stopped
    // during the transfer.
    const Case cases[] = {
        { "at the cap, with its length",      bodyOfSize ((size_t) cap, true),           true },
        { "past the cap, with its length",    bodyOfSize ((size_t) cap + 1, true),       false },
        { "past the cap, without a length",   bodyOfSize ((size_t) cap + 1, false),      false },
        { "far past it, without a length",    bodyOfSize ((size_t) cap * 40, false),     false },
    };

    for (const auto& c : cases)
    {
        // Replaces the reply of the turn before, as the path stays the same.
        service.setReply ("/x/", c.reply);
        auto request = formRequest (service.getBaseAddress() + "x/");
        // Leaves time for the large bodies, so that the cap decides the outcome and not a slow
        // machine.
        request.timeoutMs = 60000;
        const auto reply = WebTransport::post (request);
        EXPECT_EQ (reply.connected, c.kept) << c.what << ": " << reply.error;
        EXPECT_EQ (reply.text.isNotEmpty(), c.kept) << c.what;
    }
}

// Redirects stay on the origin the transfer started at: what a request carries (a password)
// never reaches another host, and a download never lands from one.
TEST_F (WebTransportTest, RedirectsAreFollowedOnlyOnTheSameOrigin)
{
    // Both run on the same machine, so their base addresses differ by port, which is enough to
    // make them two origins.
    StandInService service, elsewhere;
    const auto away = elsewhere.getBaseAddress() + "steal/";
    // This leads back to the very same service under another name. It must be refused all the
    // same, because the host name is part of the origin.
    const auto otherName = service.getBaseAddress().replace ("127.0.0.1", "localhost") + "here/";
    // The two services answer with different ids, so the text of a reply tells which one was
    // reached.
    elsewhere.setReply ("/steal/", R"({"id": 666})");
    service.setReply ("/here/", R"({"id": 1})");

    struct Case { const char* what; int status; juce::String location; bool followed; };
    // Scheme, host name and port together make the origin, and each refused case changes at least
    // one of them. A relative location such as /here/ is resolved against the origin of the
    // request and so stays on it.
    const Case cases[] = {
        { "307 to another port",            307, away,                                   false },
        { "308 to another port",            308, away,                                   false },
        { "302 to another port",            302, away,                                   false },
        { "301 to another host name",       301, otherName,                              false },
        { "307 to plain http",              307, away.replace ("https://", "http://"),   false },
        { "307 on the same origin",         307, service.getBaseAddress() + "here/",     true },
        { "303 to a relative path",         303, "/here/",                               true },
    };

    for (const auto& c : cases)
    {
        service.setReply ("/customer/login/", redirectTo (c.status, c.location));
        const auto reply = WebTransport::post (formRequest (service.getBaseAddress() + "customer/login/"));
        EXPECT_EQ (reply.connected, c.followed) << c.what << ": " << reply.error;
        EXPECT_EQ (reply.text, c.followed ? juce::String (R"({"id": 1})") : juce::String()) << c.what;
        EXPECT_TRUE (elsewhere.getRequests().isEmpty()) << c.what << ": the request left the service's host";
    }

    // A 307 on the same origin sends the form again, password included; a 303 asks with a GET.
    juce::Array<StandInService::Request> followed;
    // The service ran through the whole loop, so its list holds the requests of all cases. The
    // filter leaves the followed ones in table order, the 307 before the 303.
    for (const auto& r : service.getRequests())
        if (r.path == "/here/")
            followed.add (r);

    // A third entry would mean that the redirect to localhost had been followed, since it leads to
    // the same path.
    ASSERT_EQ (followed.size(), 2);
    EXPECT_EQ (followed[0].method, "POST");
    EXPECT_EQ (followed[0].fields["password"], "p&ss=word");
    EXPECT_EQ (followed[1].method, "GET");

    // A download redirected away fetches nothing there.
    folder.createDirectory();
    service.setReply ("/files/a.wav", redirectTo (302, elsewhere.getBaseAddress() + "files/a.wav"));
    WebTransport::Download download;
    download.address = service.getBaseAddress() + "files/a.wav";
    download.target = folder.getChildFile ("a.wav");
    EXPECT_FALSE (WebTransport::download (download).connected);
    // This list was still empty after the loop, so an entry here could come only from the
    // download.
    EXPECT_TRUE (elsewhere.getRequests().isEmpty());
}

// A peer that sends a byte now and then ends the download once it falls below the speed floor,
// as does one that announced more than it sent. The floor is watched over two seconds here (a
// trickle below it stays below it over any window); the web client's downloads, with the default
// window, are trickled in HostileReplies.TricklingDownloadsEndAndFreeTheirPlaces.
TEST_F (WebTransportTest, ATricklingOrShortDownloadEnds)
{
    StandInService service;
    StandInService::Reply trickle;
    trickle.body.setSize (100000, true);
    // At a byte every 100 ms the 100000 bytes would take 10000 seconds, far beyond the 120 allowed
    // below, so the speed floor has to end the transfer.
    trickle.trickleMs = 100;
    service.setReply ("/files/slow.wav", trickle);

    StandInService::Reply shortBody;
    shortBody.body.setSize (1000, true);
    // Announces 5000 bytes and delivers 1000, so 4000 are missing when the body ends.
    shortBody.announcedLength = 5000;
    service.setReply ("/files/short.wav", shortBody);

    folder.createDirectory();

    for (const auto* path : { "files/slow.wav", "files/short.wav" })
    {
        // The task refers to path and folder by reference. That holds because get, or the future's
        // destructor, waits for it before the turn ends.
        auto pending = std::async (std::launch::async, [&]
        {
            WebTransport::Download download;
            download.address = service.getBaseAddress() + path;
            download.target = folder.getChildFile ("slow.wav");
            download.lowSpeedWindowMs = 2000;
            return WebTransport::download (download);
        });

        ASSERT_EQ (pending.wait_for (std::chrono::seconds (120)), std::future_status::ready) << path;
        const auto reply = pending.get();
        // Success would be all three together: connected, status 200 and no error. The test rules
        // out only that combination and leaves open which of the three reports the broken
        // transfer.
        EXPECT_FALSE (reply.connected && reply.status == 200 && reply.error.isEmpty()) << path;
    }
}
