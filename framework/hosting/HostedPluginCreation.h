#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class MySharedData;

/** Creates hosted plug-ins at the rate and block size the process runs at.

    The stored device set-up decides; a set-up that carries 0 (JUCE's AudioDeviceSetup starts at
    0 Hz and 0 samples, and a plug-in build opens no device) falls back, value by value, to the
    master processor's processing rate and block size, and to 44100 Hz and 512 samples when
    there is none.

    Threads: whichever loads the slot (the message thread or a preset job's); it only reads.
*/
namespace HostedPluginCreation
{
    struct RateAndBlock
    {
        double sampleRate = 44100.0;
        int blockSize = 512;
    };

    RateAndBlock choose (const juce::AudioDeviceManager::AudioDeviceSetup& stored, double masterRate, int masterBlockSize);

    /** The rate and block size of the shared state's stored set-up and master processor. */
    RateAndBlock fromSharedState (const MySharedData& shared);

    /** Creates an instance at the chosen rate and block size; null with the framework's reason in error. */
    std::unique_ptr<juce::AudioPluginInstance> createPluginInstanceWithSharedSettings (juce::AudioPluginFormatManager& formats,
                                                                                        const juce::PluginDescription& description,
                                                                                        const RateAndBlock& rateAndBlock,
                                                                                        juce::String& error);
}
