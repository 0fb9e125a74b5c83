/*
 * Checks that posted calls and timers run inside the message loop helpers, that an unmet condition
 * ends at the timeout, and that the sleeping wait handles messages without polling.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/MessageLoop.h"

#include <sys/resource.h>

#include <thread>

TEST (MessageLoop, RunsUntilACallPostedFromAnotherThreadHasHappened)
{
    bool called = false;

    std::thread worker ([&called]
    {
        juce::MessageManager::callAsync ([&called] { called = true; });
    });
    // After the join the call is posted but has not run, as only this thread's loop can run it;
    // the plain bool is therefore touched by one thread.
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

TEST (MessageLoop, SleepsBetweenMessagesAndStillHandlesThem)
{
    // The harness of the CPU benchmarks: between messages the thread sleeps (a loop that woke
    // every millisecond to look for them made about one voluntary context switch per millisecond).
    const auto voluntarySwitches = []
    {
        rusage usage {};
        // RUSAGE_THREAD leaves out the switches of other threads.
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    };

    bool called = false;
    std::thread worker ([&called] { juce::MessageManager::callAsync ([&called] { called = true; }); });
    worker.join();

    // Read after the join, which may itself block and add a switch.
    const auto before = voluntarySwitches();
    const auto start = juce::Time::getMillisecondCounter();
    sleepOnMessageLoopFor (500);
    const auto elapsed = juce::Time::getMillisecondCounter() - start;

    EXPECT_TRUE (called);
    EXPECT_GE (elapsed, 500u);
    // Waking every millisecond would make about 500 switches here.
    EXPECT_LT (voluntarySwitches() - before, 100);
}
