#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The overrides every stand-in processor of the tests and benchmarks writes the same way: nothing
    to prepare or release, no tail, no MIDI, no editor, one program and no state. A stand-in
    derives from it (over juce::AudioProcessor, or a subclass such as juce::AudioPluginInstance)
    and overrides only its name, its block and whatever else it does differently.
*/
template <typename Base = juce::AudioProcessor>
class StubProcessor : public Base
{
public:
    using Base::Base;

    void prepareToPlay (double, int) override                   {}
    void releaseResources() override                            {}
    double getTailLengthSeconds() const override                { return 0.0; }
    bool acceptsMidi() const override                           { return false; }
    bool producesMidi() const override                          { return false; }
    juce::AudioProcessorEditor* createEditor() override         { return nullptr; }
    bool hasEditor() const override                             { return false; }
    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return {}; }
    void changeProgramName (int, const juce::String&) override  {}
    void getStateInformation (juce::MemoryBlock&) override      {}
    void setStateInformation (const void*, int) override        {}
};
