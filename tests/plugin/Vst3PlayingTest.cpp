// Plays the built Morvel.vst3 the way a host does, through JUCE's VST3 hosting, and measures the
// pitch it plays.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessageLoop.h"
#include "support/SpectrumPeak.h"

// This waits for the voice render: until voices sound, the plug-in's output is silent.
TEST (Vst3Playing, DISABLED_Note69PlaysAt440Hz)
{
    const juce::File bundle (MORVEL_VST3_BUNDLE);
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    ASSERT_EQ (types.size(), 1);

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    juce::String error;
    const auto instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;

    instance->prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // The start (a default preset's load, tables the oscillators ask for) settles while silent.
    for (int i = 0; i < 50; ++i)
    {
        buffer.clear();
        midi.clear();
        instance->processBlock (buffer, midi);
        runMessageLoopFor (2);
    }

    // Note 69 held for 1.5 s; the stretch after the first 0.25 s is measured.
    const auto numBlocks = (int) (1.5 * rate / blockSize);
    const auto skip = (int) (0.25 * rate / blockSize);
    std::vector<float> played;

    for (int i = 0; i < numBlocks; ++i)
    {
        buffer.clear();
        midi.clear();

        if (i == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

        instance->processBlock (buffer, midi);
        runMessageLoopFor (1);

        if (i >= skip)
            played.insert (played.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    instance->releaseResources();

    const auto peak = juce::FloatVectorOperations::findMaximum (played.data(), (int) played.size());
    ASSERT_GT (peak, 0.01f);
    EXPECT_NEAR (strongestFrequency (played.data(), (int) played.size(), rate), 440.0, 440.0 * 0.005);
}
