/*
 * Drives JUCE's queue one message at a time from the message thread. The bounded wait polls a
 * condition between messages, while the sleeping wait blocks in the queue and relies on a timer to
 * wake it.
 */
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
    // Defined by JUCE's Linux message loop: handles one pending message or event, if any.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        // Asks once more at the deadline, so a condition that has just come true still counts.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        // Sleeps only when nothing was pending, so a backlog is handled without pauses.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void runMessageLoopFor (int milliseconds)
{
    runMessageLoopUntil ([] { return false; }, milliseconds);
}

void sleepOnMessageLoopFor (int milliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    // Wakes the loop at the deadline: a timer's callback arrives as a message.
    struct DeadlineWake : juce::Timer
    {
        void timerCallback() override   { stopTimer(); }
    };

    DeadlineWake wake;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);

    for (auto now = juce::Time::getMillisecondCounter(); now < deadline; now = juce::Time::getMillisecondCounter())
    {
        // Any message ends the blocking call, so the timer is set again for the time left.
        wake.startTimer ((int) (deadline - now));
        juce::dispatchNextMessageOnSystemQueue (false);
    }
}
