/*
 * Supplies a processor for tests that stands on the real base class, stores the values it was last
 * prepared and run with, and counts preset steps and account refreshes instead of carrying them
 * out. A test may set a callback to do the audio work; without one the buffer passes through
 * unchanged.
 */
#pragma once

#include "framework/processor/InternalPlugin.h"

#include <atomic>
#include <functional>
#include <vector>

/** A processor of the base class with a pass-through (or caller-chosen) processInternal that
    records what the frame asks of it.
*/
class TestProcessor : public InternalPlugin
{
public:
    explicit TestProcessor (int numParams = 0, const BusesProperties& buses = stereoBuses())
        : InternalPlugin (buses)
    {
        for (int i = 0; i < numParams; ++i)
            params.add (new MidiParam ("P" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));

        /* Set in the constructor, so it already holds when a test first prepares the processor. */
        loadDefaultPresetOnPrepare = false;
    }

    static BusesProperties stereoBuses()
    {
        return BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Out", juce::AudioChannelSet::stereo(), true);
    }

    void prepareToProcess (double rate, int blockSize) override
    {
        preparedRate = rate;
        preparedBlockSize = blockSize;
    }

    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        /* Stored before the callback runs, so the callback can read the length of its own block. */
        lastWorkLength = buffer.getNumSamples();

        if (process != nullptr)
            process (buffer, midi);
    }

    juce::Component* createProcessorUI() override             { return new juce::Component(); }

    void loadNextPreset() override                            { presetSteps.push_back (+1); }
    void loadPreviousPreset() override                        { presetSteps.push_back (-1); }
    void refreshAccount (bool) override                       { ++refreshes; }

    using InternalPlugin::isMaster;
    using InternalPlugin::silentWhileLoading;

    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    int lastWorkLength = 0;
    std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)> process;
    std::vector<int> presetSteps;

    /* Shared by all instances and not reset here, so a test should compare it with the value it
       had before. */
    static inline std::atomic<int> refreshes { 0 };
};
