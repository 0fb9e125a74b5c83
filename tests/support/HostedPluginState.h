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

/** A host's VST3 state whose plug-in chunk is replaced (the wrapper's own bytes after it kept). */
inline juce::MemoryBlock withPluginState (const juce::MemoryBlock& hostState, const juce::ValueTree& pluginState)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    auto* componentXml = xml->getChildByName ("IComponent");
    juce::MemoryBlock component;
    component.fromBase64Encoding (componentXml->getAllSubText());

    juce::MemoryOutputStream oldChunk, newChunk;
    juce::ValueTree::readFromData (component.getData(), component.getSize()).writeToStream (oldChunk);
    pluginState.writeToStream (newChunk);

    if (oldChunk.getDataSize() > component.getSize())
        return {};

    newChunk.write (static_cast<const char*> (component.getData()) + oldChunk.getDataSize(),
                    component.getSize() - oldChunk.getDataSize());

    componentXml->deleteAllTextElements();
    componentXml->addTextElement (newChunk.getMemoryBlock().toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}
