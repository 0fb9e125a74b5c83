#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Tells the user when the standalone program has no audio device open (at start, or when its
    device goes): the program is silent until a device is chosen in the main menu's
    "Audio & Midi". One message per loss: it warns again only after a device was open in between.

    Threads: message thread only.
*/
class AudioDeviceWarning : private juce::ChangeListener
{
public:
    /** Listens to the manager's changes; check() makes the first test. */
    explicit AudioDeviceWarning (juce::AudioDeviceManager& manager);
    ~AudioDeviceWarning() override;

    /** Shows the warning when no device is open and none was shown since the last one was. */
    void check();

    /** The message: what happened and what the user can do. */
    static juce::String getText();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override     { check(); }

    juce::AudioDeviceManager& manager;
    bool warned = false;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceWarning)
};
