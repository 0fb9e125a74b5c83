#pragma once

#include "framework/ObjectWithParamArray.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class InternalPlugin;

/** The effect chain of a processor: slots run in series after the processor's own processing.

    For now the chain holds only empty slots, so its block passes the signal through unchanged;
    loading effects into slots comes with the slots themselves.

    Threads: configured on the message thread; prepareToPlay, handleMidiForParameters and
    processBlock run on the audio thread.
*/
class EffectsHost : public juce::ChangeBroadcaster,
                    public ObjectWithParamArray
{
public:
    explicit EffectsHost (InternalPlugin* owner);
    ~EffectsHost() override;

    void setHostName (const juce::String& name)               { hostName = name; }
    const juce::String& getHostName() const noexcept          { return hostName; }
    void setDisplayName (const juce::String& name)            { displayName = name; }
    const juce::String& getDisplayName() const noexcept       { return displayName; }

    /** Appends an empty slot. */
    void addSlot()                                            { ++numSlots; }
    int getNumSlots() const noexcept                          { return numSlots; }

    /** Loads an effect into the first free slot; false when none could take it. */
    bool loadIntoFreeSlot (std::unique_ptr<juce::PluginDescription> description);

    /** Whether any slot is loading an effect or a state. */
    bool isAnySlotLoading() const noexcept                    { return false; }

    void prepareToPlay (double processingRate, int processingBlockSize);
    void handleMidiForParameters (juce::MidiBuffer& midi);
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void setPlayHead (juce::AudioPlayHead* playHead)          { currentPlayHead = playHead; }

    InternalPlugin* getOwner() const noexcept                 { return owner; }

private:
    InternalPlugin* owner;
    juce::String hostName, displayName;
    int numSlots = 0;
    double sampleRate = 0.0;
    int blockSize = 0;
    juce::AudioPlayHead* currentPlayHead = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsHost)
};
