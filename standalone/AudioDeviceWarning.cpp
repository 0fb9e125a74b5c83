/*
 * Checks on each change message from the device manager whether a device is open, with one flag to
 * hold back repeats.
 */
#include "standalone/AudioDeviceWarning.h"

#include "framework/state/Notifications.h"

AudioDeviceWarning::AudioDeviceWarning (juce::AudioDeviceManager& managerToWatch)
    : manager (managerToWatch)
{
    manager.addChangeListener (this);
}

AudioDeviceWarning::~AudioDeviceWarning()
{
    manager.removeChangeListener (this);
}

juce::String AudioDeviceWarning::getText()
{
    return "No audio device is open: the program is silent. Choose one in the main menu's \"Audio & Midi\".";
}

void AudioDeviceWarning::check()
{
    if (manager.getCurrentAudioDevice() != nullptr)
    {
        // Rearms the warning: lost, found, lost tells twice, while further changes without a
        // device tell nothing.
        warned = false;
        return;
    }

    if (warned)
        return;

    warned = true;
    showNotification (getText());
}
