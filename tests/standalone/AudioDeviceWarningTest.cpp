/*
 * Takes the check for a missing audio device through three stages: no device at start, one opened,
 * then that one closed. The sink collects each text, so the length of the list is the number of
 * warnings given. The message loop runs between steps because the manager's change messages arrive
 * asynchronously.
 */
#include "framework/state/Notifications.h"
#include "standalone/AudioDeviceWarning.h"
#include "standalone/DummyAudioDeviceType.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

TEST (AudioDeviceWarning, NoDeviceAtStartOrLaterSaysSoOncePerLoss)
{
    juce::StringArray notifications;
    setNotificationSink ([&] (const juce::String& text) { notifications.add (text); });

    juce::AudioDeviceManager devices;
    AudioDeviceWarning warning (devices);

    // Nothing open at start: one warning, however often it is checked.
    warning.check();
    warning.check();
    ASSERT_EQ (notifications, juce::StringArray { AudioDeviceWarning::getText() });
    EXPECT_TRUE (notifications[0].contains ("silent")) << "says what happened";
    EXPECT_TRUE (notifications[0].contains ("Audio & Midi")) << "says what the user can do";

    // A device opens: no warning.
    devices.addAudioDeviceType (std::make_unique<DummyAudioDeviceType>());
    EXPECT_TRUE (devices.initialiseWithDefaultDevices (0, 2).isEmpty());
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    runMessageLoopFor (100);
    EXPECT_EQ (notifications.size(), 1);

    // It goes (the manager tells its listeners): warned again, once.
    devices.closeAudioDevice();
    devices.sendChangeMessage();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return notifications.size() == 2; }, 10000));
    // The device is still gone here, so a repeated message must leave the count at 2.
    devices.sendChangeMessage();
    runMessageLoopFor (100);
    EXPECT_EQ (notifications.size(), 2);

    // The sink refers to the local list, so it goes first.
    setNotificationSink (nullptr);
}
