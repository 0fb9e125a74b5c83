#include "online/API_Adaptor.h"

#include "framework/state/SupportFolders.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

#include <atomic>

TEST (API_AdaptorDownloadReply, AFinishedDownloadNoLongerCountsAsRunningWhenItsReplyIsTold)
{
    StandInService service;
    API_Adaptor::setBaseAddress (service.getBaseAddress());
    StandInService::Reply body;
    // 21 is the length of the text without its closing zero.
    body.body.append ("<Preset name=\"Told\"/>", 21);
    service.setReply ("/files/Told.fx", body);

    const auto folder = supportFolder (SupportArea::content).getChildFile ("Downloads").getChildFile ("told");
    folder.createDirectory();
    const auto target = folder.getChildFile ("Told.fx");

    // Whoever the reply reaches may load the file at once: it must not be "still downloading".
    auto client = std::make_unique<API_Adaptor>();
    std::atomic<int> told { 0 }, toldWhileRunning { 0 };
    client->setReplyCallback ([&] (const StoreClient::Reply& reply)
    {
        // The reply to a finished download carries the target's path as its text; other replies
        // are passed over.
        if (juce::File (reply.text) != target)
            return;

        ++told;

        if (client->isDownloading (target.getFullPathName()))
            ++toldWhileRunning;
    });

    client->startDownload (juce::URL (service.getBaseAddress() + "files/Told.fx"), target);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return told.load() > 0 && ! client->isDownloading ({}); }, 20000));

    EXPECT_EQ (toldWhileRunning.load(), 0);
    EXPECT_TRUE (target.existsAsFile());

    // The callback uses the client pointer, which reset() sets to null before it destroys the
    // object, so the callback is taken away first.
    client->setReplyCallback (nullptr);
    client.reset();
    folder.deleteRecursively();
    API_Adaptor::setBaseAddress ({});
}
