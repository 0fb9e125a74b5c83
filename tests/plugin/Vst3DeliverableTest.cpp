// Loads the built Morvel.vst3 the way a host does, through JUCE's VST3 hosting.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    class Vst3Deliverable : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const juce::File bundle (MORVEL_VST3_BUNDLE);
            ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

            format.findAllTypesForFile (types, bundle.getFullPathName());
            ASSERT_EQ (types.size(), 1);

            juce::String error;
            instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
            ASSERT_NE (instance, nullptr) << error;
        }

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
}

TEST_F (Vst3Deliverable, DescribesItselfAsTheMorvelInstrument)
{
    const auto& description = *types[0];

    EXPECT_EQ (description.name, "Morvel");
    EXPECT_EQ (description.manufacturerName, "Tarnwick Software");
    EXPECT_EQ (description.version, "9.37");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Instrument"));
    EXPECT_TRUE (description.category.contains ("Synth"));
    EXPECT_EQ (description.pluginFormatName, "VST3");
}

TEST_F (Vst3Deliverable, HasStereoInAndOutBusesAndTakesMidi)
{
    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);

    EXPECT_EQ (instance->getBus (true, 0)->getName(), "In");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Out");
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance->acceptsMidi());
}

TEST_F (Vst3Deliverable, ProcessesBlocksAndPassesItsInputThrough)
{
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = std::sin (0.01f * (float) (block * 512 + i));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -x);
        }

        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);

        const auto input = buffer;
        instance->processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i));
    }

    instance->releaseResources();
}

TEST_F (Vst3Deliverable, StateRoundTripsByteForByte)
{
    juce::MemoryBlock first, second;
    instance->getStateInformation (first);
    ASSERT_GT (first.getSize(), 0u);

    instance->setStateInformation (first.getData(), (int) first.getSize());
    instance->getStateInformation (second);
    EXPECT_EQ (first, second);

    // A truncated or foreign chunk is refused without harm.
    instance->setStateInformation (first.getData(), 3);
    const char garbage[] = "not a state";
    instance->setStateInformation (garbage, (int) sizeof (garbage));

    juce::MemoryBlock third;
    instance->getStateInformation (third);
    EXPECT_EQ (first, third);
}
