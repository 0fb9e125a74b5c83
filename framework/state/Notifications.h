#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Short-lived on-screen messages ("Mapped ...", " Waiting for Midi ").

    The framework only raises them; the editor side decides how they look by installing a sink
    (the toast window). Without a sink, a notification is dropped. The sink always runs on the
    message thread: a call from any other thread is posted there. Never call this from the audio
    thread (it may allocate and post a message).
*/
using NotificationSink = std::function<void (const juce::String&)>;

/** Replaces the process-wide sink; an empty function removes it. Message thread. */
void setNotificationSink (NotificationSink sink);

/** Whether a sink is installed. Message thread. */
bool hasNotificationSink();

/** Shows a short on-screen message through the installed sink. */
void showNotification (const juce::String& text);
