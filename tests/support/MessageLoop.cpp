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
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void runMessageLoopFor (int milliseconds)
{
    runMessageLoopUntil ([] { return false; }, milliseconds);
}
