#include "framework/hosting/HostedPluginCreation.h"

#include "framework/state/MySharedData.h"

HostedPluginCreation::Spec HostedPluginCreation::choose (const juce::AudioDeviceManager::AudioDeviceSetup& stored,
                                                         double masterRate, int masterBlockSize)
{
    Spec spec;

    if (stored.sampleRate > 0.0)
        spec.sampleRate = stored.sampleRate;
    else if (masterRate > 0.0)
        spec.sampleRate = masterRate;

    if (stored.bufferSize > 0)
        spec.blockSize = stored.bufferSize;
    else if (masterBlockSize > 0)
        spec.blockSize = masterBlockSize;

    return spec;
}

HostedPluginCreation::Spec HostedPluginCreation::fromSharedState (const MySharedData& shared)
{
    return choose (shared.getDeviceSetup(), shared.getSampleRate(), shared.getBlockSize());
}

std::unique_ptr<juce::AudioPluginInstance>
HostedPluginCreation::createPluginInstanceWithSharedSettings (juce::AudioPluginFormatManager& formats,
                                                              const juce::PluginDescription& description,
                                                              const Spec& spec, juce::String& error)
{
    auto instance = formats.createPluginInstance (description, spec.sampleRate, spec.blockSize, error);

    // Some formats only note the rate: the instance starts prepared at it.
    if (instance != nullptr)
        instance->prepareToPlay (spec.sampleRate, spec.blockSize);

    return instance;
}
