#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** The device selector of the audio and MIDI settings: the framework's selector whose colours
    reach its children and grandchildren (with green slider thumbs).
*/
class TW_AudioDevSelector : public juce::AudioDeviceSelectorComponent
{
public:
    explicit TW_AudioDevSelector (juce::AudioDeviceManager& manager);

    void colourChanged() override;
};
