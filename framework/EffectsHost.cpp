/*
 * An effect chain without effects: it refuses every load and leaves audio and MIDI untouched.
 */
#include "framework/EffectsHost.h"

EffectsHost::EffectsHost (InternalPlugin* ownerToUse)
    : owner (ownerToUse)
{
}

EffectsHost::~EffectsHost() = default;

// The description arrives by value, so it is destroyed here although the load fails.
bool EffectsHost::loadIntoFreeSlot (std::unique_ptr<juce::PluginDescription>)
{
    return false;
}

void EffectsHost::prepareToPlay (double processingRate, int processingBlockSize)
{
    sampleRate = processingRate;
    blockSize = processingBlockSize;
}

void EffectsHost::handleMidiForParameters (juce::MidiBuffer&)
{
}

void EffectsHost::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Every slot is empty: the chain passes its input through.
}
