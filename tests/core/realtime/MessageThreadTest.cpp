// Code any thread runs asks whether it is on the message thread without JUCE's lock.

#include "core/realtime/MessageThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace MessageThreadTest
{
namespace
{
    struct Answers
    {
        // The two start out different, so answers that ask() never filled in fail the comparison
        // instead of passing as equal.
        bool ours = false, juces = true;
    };

    Answers askFrom (const char* where)
    {
        Answers answers;
        const auto ask = [&answers] { answers = { MessageThread::isCurrent(), juce::MessageManager::existsAndIsCurrentThread() }; };

        if (juce::String (where) == "message thread")
        {
            ask();
        }
        else if (juce::String (where) == "JUCE thread")
        {
            struct Asking : juce::Thread
            {
                explicit Asking (std::function<void()> f) : juce::Thread ("asking"), job (std::move (f)) {}
                void run() override { job(); }
                std::function<void()> job;
            } thread (ask);

            thread.startThread();
            // The job writes to the local answers by reference, so the thread must end before they
            // are returned.
            EXPECT_TRUE (thread.waitForThreadToExit (30000));
        }
        else
        {
            std::thread (ask).join();
        }

        return answers;
    }
}

TEST (MessageThread, IsCurrentWhereJuceSaysSoAndNowhereElse)
{
    // With no message manager JUCE's answer is false on every thread, and the message thread case
    // could not hold.
    ASSERT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);

    for (const auto* where : { "message thread", "JUCE thread", "plain thread" })
    {
        const auto answers = askFrom (where);
        EXPECT_EQ (answers.ours, answers.juces) << where;
        // Agreement alone would also pass if both were wrong together, so the expected answer is
        // pinned too.
        EXPECT_EQ (answers.ours, juce::String (where) == "message thread") << where;
    }
}
}
