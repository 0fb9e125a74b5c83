#include "library/PackDownloader.h"

#include "online/API_Adaptor.h"
#include "support/StandInService.h"
#include "support/ThreadKillWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
    juce::ValueTree packOfTwo()
    {
        juce::ValueTree pack ("pack"), presets ("presets");
        pack.setProperty ("id", 12, nullptr);
        pack.setProperty ("plugin", "Morvel", nullptr);

        for (const auto* name : { "First", "Second" })
        {
            juce::ValueTree preset ("preset");
            preset.setProperty ("name", name, nullptr);
            presets.appendChild (preset, nullptr);
        }

        pack.appendChild (presets, nullptr);
        return pack;
    }
}

//==============================================================================
// A pack download stopped while its store request hangs on a silent service: the request is
// cancelled and the thread waited for, never killed (a killed thread would keep the transfer's
// locks), and the stop does not wait for the service to answer.
TEST (PackDownloaderStop, AStopWhileAStoreRequestHangsCancelsItAndWaitsForTheThread)
{
    ThreadKillWatch kills;
    StandInService service;
    API_Adaptor::setBaseAddress (service.getBaseAddress());

    StandInService::Reply silent;
    silent.held = true;
    service.setReply ("/presets/get_preset/", silent);

    PackDownloader downloader (std::make_unique<API_Adaptor>(), {});
    downloader.start (packOfTwo());
    ASSERT_TRUE (service.waitForRequests (1, 20000));
    ASSERT_TRUE (downloader.isDownloading (12));

    // Stopped beside the test, so a stop that hangs fails the test (the service then answers)
    // instead of hanging it.
    juce::WaitableEvent stopped;
    std::thread stopper ([&] { downloader.stop(); stopped.signal(); });

    const auto stoppedWithoutAnAnswer = stopped.wait (20000);
    service.releaseHeldReplies ("/presets/get_preset/");
    stopper.join();

    EXPECT_TRUE (stoppedWithoutAnAnswer);
    EXPECT_FALSE (downloader.isDownloading (12));
    EXPECT_EQ (service.countRequestsTo ("/presets/get_preset/"), 1) << "the second preset was asked for after the stop";
    EXPECT_EQ (kills.getNumKills(), 0);

    API_Adaptor::setBaseAddress ({});
}
