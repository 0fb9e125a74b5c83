#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The product's main processor.

    For now a stereo pass-through instrument: it accepts MIDI, passes its input to its output and
    keeps an empty "state" tree as its state.
*/
class MorvelAP final : public juce::AudioProcessor
{
public:
    MorvelAP();

    //==============================================================================
    const juce::String getName() const override              { return "Morvel"; }
    bool acceptsMidi() const override                        { return true; }
    bool producesMidi() const override                       { return false; }
    bool isMidiEffect() const override                       { return false; }
    bool supportsMPE() const override                        { return true; }
    double getTailLengthSeconds() const override             { return 0.0; }
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override                         {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    //==============================================================================
    bool hasEditor() const override                          { return false; }
    juce::AudioProcessorEditor* createEditor() override      { return nullptr; }

    //==============================================================================
    int getNumPrograms() override                            { return 1; }
    int getCurrentProgram() override                         { return 0; }
    void setCurrentProgram (int) override                    {}
    const juce::String getProgramName (int) override         { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    juce::ValueTree state { "state" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelAP)
};
