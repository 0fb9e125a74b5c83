#include "core/threads/ThreadStopping.h"

#include "support/ThreadKillWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
    /** A thread whose work is given as a function. */
    struct Worker : juce::Thread
    {
        explicit Worker (std::function<void (Worker&)> workToDo) : juce::Thread ("stopping test worker"), work (std::move (workToDo)) {}
        ~Worker() override    { ThreadStopping::stopAndWait (*this); }

        void run() override   { work (*this); }

        using juce::Thread::wait;
        std::function<void (Worker&)> work;
    };
}

//==============================================================================
// A thread still busy when the stop's time-out of old would have run out (here it ignores the
// exit flag for 2.5 s, past the 2 s most of them allowed) is waited for: it finishes its work and
// what it does last is seen by the one who stopped it.
TEST (ThreadStopping, ABusyThreadIsWaitedForPastAnyTimeOutAndFinishesItsWork)
{
    ThreadKillWatch kills;
    juce::WaitableEvent started;
    std::atomic<bool> finished { false };

    Worker worker ([&] (Worker&)
    {
        started.signal();
        const auto end = juce::Time::getMillisecondCounter() + 2500;

        while (juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (10);   // the work itself, deaf to the exit flag

        finished = true;
    });

    worker.startThread();
    ASSERT_TRUE (started.wait (20000));

    ThreadStopping::stopAndWait (worker);

    EXPECT_TRUE (finished) << "the stop returned before the work ended";
    EXPECT_FALSE (worker.isThreadRunning());
    EXPECT_EQ (kills.getNumKills(), 0);
}

//==============================================================================
// What a stopped thread may be waiting on, and how the stop ends it. The wake function runs after
// the exit flag is set, so the woken thread finds it set.
TEST (ThreadStopping, AWaitingThreadIsWokenAndExits)
{
    struct Case
    {
        const char* label;
        bool useWakeFunction;
    };

    for (const auto& c : { Case { "blocked in its own wait(), notified by the stop", false },
                           Case { "blocked on an event only the wake function signals", true } })
    {
        SCOPED_TRACE (c.label);
        ThreadKillWatch kills;
        juce::WaitableEvent waiting, ownEvent;
        std::atomic<bool> sawExitFlagWhenWoken { false }, exited { false };

        Worker worker ([&] (Worker& self)
        {
            waiting.signal();

            if (c.useWakeFunction)
                ownEvent.wait (-1);
            else
                while (! self.threadShouldExit())
                    self.wait (-1);

            sawExitFlagWhenWoken = self.threadShouldExit();
            exited = true;
        });

        worker.startThread();
        ASSERT_TRUE (waiting.wait (20000));

        // The stop runs beside the test, so a stop that never wakes the worker fails the test
        // (and the worker is then released by hand) instead of hanging it.
        juce::WaitableEvent stopped;
        std::thread stopper ([&]
        {
            if (c.useWakeFunction)
                ThreadStopping::stopAndWait (worker, [&] { ownEvent.signal(); });
            else
                ThreadStopping::stopAndWait (worker);

            stopped.signal();
        });

        const auto stoppedInTime = stopped.wait (20000);

        if (! stoppedInTime)
        {
            ownEvent.signal();
            worker.notify();
        }

        stopper.join();

        EXPECT_TRUE (stoppedInTime);
        EXPECT_TRUE (exited);
        EXPECT_TRUE (sawExitFlagWhenWoken);
        EXPECT_EQ (kills.getNumKills(), 0);
    }
}

//==============================================================================
TEST (ThreadStopping, AThreadThatIsNotRunningReturnsAtOnceAndItsWakeFunctionStillRuns)
{
    Worker worker ([] (Worker&) {});
    bool woken = false;

    ThreadStopping::stopAndWait (worker, [&] { woken = true; });

    EXPECT_TRUE (woken);
    EXPECT_FALSE (worker.isThreadRunning());
}
