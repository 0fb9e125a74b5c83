/*
 * Picks a sample rate and block size for a hosted plug-in and creates the instance with them. The
 * shared state supplies the candidates, choose settles each value separately, and the resulting
 * pair goes to both the creation call and prepareToPlay.
 */
#include "framework/hosting/HostedPluginCreation.h"

#include "framework/state/MySharedData.h"

HostedPluginCreation::RateAndBlock HostedPluginCreation::choose (const juce::AudioDeviceManager::AudioDeviceSetup& stored,
                                                         double masterRate, int masterBlockSize)
{
    RateAndBlock rateAndBlock;

    // With 0 Hz and 256 samples stored and a master at 48000 Hz and 512 samples, the result is
    // 48000 Hz and 256 samples. If neither source is positive, the struct's default stays.
    if (stored.sampleRate > 0.0)
        rateAndBlock.sampleRate = stored.sampleRate;
    else if (masterRate > 0.0)
        rateAndBlock.sampleRate = masterRate;

    if (stored.bufferSize > 0)
        rateAndBlock.blockSize = stored.bufferSize;
    else if (masterBlockSize > 0)
        rateAndBlock.blockSize = masterBlockSize;

    return rateAndBlock;
}

HostedPluginCreation::RateAndBlock HostedPluginCreation::fromSharedState (const MySharedData& shared)
{
    return choose (shared.getDeviceSetup(), shared.getSampleRate(), shared.getBlockSize());
}

std::unique_ptr<juce::AudioPluginInstance>
HostedPluginCreation::createPluginInstanceWithSharedSettings (juce::AudioPluginFormatManager& formats,
                                                              const juce::PluginDescription& description,
                                                              const RateAndBlock& rateAndBlock, juce::String& error)
{
    // On failure the null instance is returned as it is, with error filled in by the format
    // manager.
    auto instance = formats.createPluginInstance (description, rateAndBlock.sampleRate, rateAndBlock.blockSize, error);

    // Some formats only note the rate: the instance starts prepared at it.
    if (instance != nullptr)
        instance->prepareToPlay (rateAndBlock.sampleRate, rateAndBlock.blockSize);

    return instance;
}
