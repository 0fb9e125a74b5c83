#pragma once

#include <juce_events/juce_events.h>

/** Whether the calling thread is JUCE's message thread, for code any thread runs (the audio thread
    included) that does message-thread work at once there and hands it over elsewhere.

    JUCE's MessageManager::existsAndIsCurrentThread locks a mutex that the message thread also
    takes at every such check of its own, so an audio thread asking could wait for the message
    thread. This reads the message thread's id as JUCE's own currentThreadHasLockedMessageManager
    does, without the mutex: the id changes only while a plug-in's message thread is handed to the
    host's run loop, on the message thread itself.
*/
namespace MessageThread
{
    inline bool isCurrent() noexcept
    {
        const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        return manager != nullptr && manager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
    }
}
