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

} // namespace SharedMessageTickTest
