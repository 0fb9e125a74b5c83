#include "gui/look/PollTimer.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
    struct CountingPoll : PollTimer
    {
        void timerCallback() override
        {
            ++calls;

            if (onCall)
                onCall();
        }

        int calls = 0;
        std::function<void()> onCall;
    };

    /** Runs the message loop until the shared tick has advanced by n; false when it did not. */
    bool runTicks (int n)
    {
        const auto start = PollTimer::getNumTicks();
        return runMessageLoopUntil ([&] { return PollTimer::getNumTicks() - start >= n; }, 30000);
    }
}

// Each polling view with its own timer woke JUCE's timer thread at its own moment: an idle
// editor's dozens of polls cost a wake each. They now share one tick.
TEST (PollTimer, PollsOfEveryIntervalAreCalledFromOneSharedTick)
{
    struct Case { int intervalMs, ticksPerCall; };
    const Case cases[] { { 10, 1 }, { 33, 1 }, { 50, 1 }, { 66, 2 }, { 100, 3 }, { 1000, 30 } };

    std::vector<std::unique_ptr<CountingPoll>> polls;

    for (const auto& c : cases)
    {
        polls.push_back (std::make_unique<CountingPoll>());
        polls.back()->startTimer (c.intervalMs);
        EXPECT_TRUE (polls.back()->isTimerRunning());
        EXPECT_EQ (polls.back()->getTimerInterval(), c.intervalMs);
    }

    // Counted in ticks, not in time: a loaded machine delays ticks, it never splits one.
    const auto start = PollTimer::getNumTicks();
    ASSERT_TRUE (runTicks (60));
    const auto ticks = PollTimer::getNumTicks() - start;

    for (size_t i = 0; i < polls.size(); ++i)
        EXPECT_EQ (polls[i]->calls, ticks / cases[i].ticksPerCall) << cases[i].intervalMs << " ms";
}

TEST (PollTimer, AStoppedOrDestroyedPollIsNotCalledAndTheOthersAreNotSkipped)
{
    auto a = std::make_unique<CountingPoll>();
    CountingPoll b, c, stopped;

    for (auto* p : { a.get(), &b, &c, &stopped })
        p->startTimer (PollTimer::tickMs);

    stopped.stopTimer();
    EXPECT_FALSE (stopped.isTimerRunning());

    // The last one destroys the first during a tick, and stops itself.
    c.onCall = [&] { a = nullptr; c.stopTimer(); };

    ASSERT_TRUE (runTicks (5));
    EXPECT_EQ (stopped.calls, 0);
    EXPECT_EQ (c.calls, 1);
    EXPECT_EQ (a, nullptr);
    EXPECT_GE (b.calls, 4) << "the one after the destroyed one keeps its turn";

    const auto calls = b.calls;
    ASSERT_TRUE (runTicks (2));
    EXPECT_GE (b.calls - calls, 2) << "each tick calls it once";
    EXPECT_LE (b.calls - calls, 3);
}

// The shared tick was a timer of its own: 30 wakes of the message thread a second beside the
// window's display refresh, which wakes it 60-75 times a second anyway. A window's refresh now
// drives it, and the timer takes over once that window has gone.
TEST (PollTimer, AWindowsRefreshDrivesTheTickUntilTheWindowGoes)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    auto window = std::make_unique<juce::Component>();
    window->setBounds (40, 40, 200, 100);
    auto drive = std::make_unique<PollTimer::RefreshDrive> (*window);
    window->addToDesktop (0);
    window->setVisible (true);

    CountingPoll poll;
    poll.startTimer (PollTimer::tickMs);
    ASSERT_TRUE (runTicks (3));

    auto refreshes = 0;
    const juce::VBlankAttachment counter (window.get(), [&] { ++refreshes; });
    const auto timerTicks = PollTimer::getNumTimerTicks();
    const auto start = PollTimer::getNumTicks();
    const auto calls = poll.calls;
    ASSERT_TRUE (runTicks (30));

    EXPECT_EQ (PollTimer::getNumTimerTicks() - timerTicks, 0) << "the timer ticked while the refresh ran";
    EXPECT_EQ (poll.calls - calls, PollTimer::getNumTicks() - start);
    EXPECT_LE (PollTimer::getNumTicks() - start, refreshes) << "at most one tick per refresh";

    // The window goes (its drive stays): the timer ticks again.
    window = nullptr;
    ASSERT_TRUE (runTicks (5));
    EXPECT_GE (PollTimer::getNumTimerTicks() - timerTicks, 4);
}
