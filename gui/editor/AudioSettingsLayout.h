#pragma once

#include "gui/editor/TW_AudioDevSelector.h"

#include <memory>

class MySharedData;

/** The standalone program's audio and MIDI settings: a device selector on the process's one
    device manager (0-16 input and output channels as stereo pairs, MIDI inputs and output),
    400 x 500 pixels. Two of them show the same devices.

    Threads: message thread only; the device manager does its own locking.
*/
class AudioSettingsLayout : public juce::Component
{
public:
    AudioSettingsLayout();
    ~AudioSettingsLayout() override;

    void resized() override;

    std::unique_ptr<TW_AudioDevSelector> selector;
    juce::AudioDeviceManager* deviceManager = nullptr;

private:
    std::shared_ptr<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsLayout)
};
