// The process's message-thread polls (the parameters' sync, the wave generators' change relay,
// program-change steps, retire lists, modulation garbage, the views' polls) share one tick.

#include "core/realtime/SharedMessageTick.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace SharedMessageTickTest
{
namespace
{
    struct CountingClient : SharedMessageTick::Client
    {
        void sharedTick() override
        {
            ++calls;
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        }

        int calls = 0;
        bool onMessageThread = true;
    };

    bool runTicks (int n)
    {
        const auto start = SharedMessageTick::getNumTicks();
        return runMessageLoopUntil ([&] { return SharedMessageTick::getNumTicks() - start >= n; }, 30000);
    }
}

TEST (SharedMessageTick, ClientsAddedFromAnyThreadAreCalledAtEveryTickOnTheMessageThread)
{
    CountingClient a, b, removed;
    SharedMessageTick::add (a);
    SharedMessageTick::add (a);     // once, however often added
    std::thread ([&] { SharedMessageTick::add (b); SharedMessageTick::add (removed); }).join();
    SharedMessageTick::remove (removed);

    const auto start = SharedMessageTick::getNumTicks();
    ASSERT_TRUE (runTicks (10));
    const auto ticks = SharedMessageTick::getNumTicks() - start;

    // Counted in ticks: a loaded machine delays them, it never splits one.
    EXPECT_EQ (a.calls, ticks);
    EXPECT_EQ (b.calls, ticks);
    EXPECT_EQ (removed.calls, 0);
    EXPECT_TRUE (a.onMessageThread && b.onMessageThread);

    SharedMessageTick::remove (a);
    SharedMessageTick::remove (b);
}

// A plug-in's library stays loaded after its last instance goes, and the next instance starts JUCE
// afresh: the polls that stayed on the tick (as the process-wide ones do) and those its processors
// add are ticked again, by a timer of the new message manager.
TEST (SharedMessageTick, TicksGoOnAfterJuceShutsDownAndStartsAgain)
{
    CountingClient stayed, addedAfter;
    SharedMessageTick::add (stayed);
    ASSERT_TRUE (runTicks (2));

    juce::shutdownJuce_GUI();       // the test runner's own initialiser is the only other one
    juce::initialiseJuce_GUI();

    SharedMessageTick::add (addedAfter);
    const auto before = stayed.calls;
    ASSERT_TRUE (runTicks (5)) << "no tick since JUCE started again";
    EXPECT_GE (stayed.calls - before, 5);
    EXPECT_GE (addedAfter.calls, 5);
    EXPECT_TRUE (stayed.onMessageThread && addedAfter.onMessageThread);

    SharedMessageTick::remove (stayed);
    SharedMessageTick::remove (addedAfter);
}

} // namespace SharedMessageTickTest
