#include "online/API_Adaptor.h"

#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A client that goes while its worker is still busy (here: telling a reply to a slow listener for
// longer than any stop time-out) waits for it. A killed worker would keep its locks and leave the
// reply half told; the process could not even unwind it cleanly.
TEST (API_AdaptorStop, AWorkerStillTellingAReplyIsWaitedForAndNeverKilled)
{
    StandInService service;
    API_Adaptor::setBaseAddress (service.getBaseAddress());
    service.setReply ("/updates/get_all_current_versions/", "{}");

    std::atomic<bool> telling { false }, toldWhole { false };
    juce::WaitableEvent release;

    auto client = std::make_unique<API_Adaptor>();
    client->setReplyCallback ([&] (const StoreClient::Reply&)
    {
        telling = true;
        release.wait (60000);
        toldWhole = true;
    });

    client->getAllCurrentVersions();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return telling.load(); }, 20000));

    // The listener stays busy for longer than the 2 s a stop used to allow before killing.
    std::thread listenerFinishes ([&] { juce::Thread::sleep (3000); release.signal(); });
    client.reset();
    listenerFinishes.join();

    EXPECT_TRUE (toldWhole);
    API_Adaptor::setBaseAddress ({});
}
