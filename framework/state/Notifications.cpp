#include "framework/state/Notifications.h"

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
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    currentSink() = std::move (sink);
}

bool hasNotificationSink()
{
    return currentSink() != nullptr;
}

void showNotification (const juce::String& text)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        deliver (text);
    else
        juce::MessageManager::callAsync ([text] { deliver (text); });
}
