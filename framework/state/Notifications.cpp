/*
 * Raises short messages through one process-wide sink. Text raised on another thread is copied
 * into a call posted to the message thread, and meets whichever sink is installed when that call
 * runs, or none.
 */
#include "framework/state/Notifications.h"

#include "core/realtime/MessageThread.h"

#include <juce_events/juce_events.h>

namespace
{
    NotificationSink& currentSink()
    {
        static NotificationSink sink;
        return sink;
    }

    void deliver (const juce::String& text)
    {
        if (auto& sink = currentSink())
            sink (text);
    }
}

void setNotificationSink (NotificationSink sink)
{
    jassert (MessageThread::isCurrent());
    currentSink() = std::move (sink);
}

bool hasNotificationSink()
{
    return currentSink() != nullptr;
}

void showNotification (const juce::String& text)
{
    if (MessageThread::isCurrent())
        deliver (text);
    else
        juce::MessageManager::callAsync ([text] { deliver (text); });
}
