#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's own state inside a host's VST3 state (the component's stream holds it); an
    invalid tree when the host state holds none.
*/
inline juce::ValueTree pluginStateInside (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    return juce::ValueTree::readFromData (component.getData(), component.getSize());
}
