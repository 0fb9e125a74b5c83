#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/MessageLoop.h"

#include <thread>

TEST (MessageLoop, RunsUntilACallPostedFromAnotherThreadHasHappened)
{
    bool called = false;

    std::thread worker ([&called]
    {
        juce::MessageManager::callAsync ([&called] { called = true; });
    });
    worker.join();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return called; }));
}

TEST (MessageLoop, TimersFireWhileItRunsAndItGivesUpAfterTheTimeout)
{
    struct CountingTimer final : juce::Timer
    {
        void timerCallback() override   { ++count; }
        int count = 0;
    };

    CountingTimer timer;
    timer.startTimer (5);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return timer.count >= 3; }));
    timer.stopTimer();

    EXPECT_FALSE (runMessageLoopUntil ([] { return false; }, 50));
}
