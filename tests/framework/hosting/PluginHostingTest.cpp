// Hosting external plug-ins through JUCE's formats: the fixture VST3s built in this tree, and
// real third-party VST2 plug-ins from Debian packages (hosted through the fst-based headers).
// Each is scanned, created, run on audio, and its state saved and restored.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

#include "TestBuildPaths.h"

namespace PluginHostingTestFile
{
namespace
{
    juce::String fixture (const juce::String& name)
    {
        return juce::File (MORVEL_FIXTURE_DIR).getChildFile ("plugins").getChildFile (name + ".vst3").getFullPathName();
    }

    // Scans the file and creates the first type found in it. Returns null if the file holds no
    // type; a creation error is recorded as a non-fatal failure, so callers must still check the
    // pointer before using it.
    std::unique_ptr<juce::AudioPluginInstance> createFrom (juce::AudioPluginFormat& format, const juce::String& file,
                                                           double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, file);

        if (types.isEmpty())
            return nullptr;

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    // startSample is the position in the whole signal: passing block * 512 makes successive blocks
    // join into one unbroken sine. At 0.05 radians a sample the tone is about 382 Hz at 48 kHz.
    // Channels are one radian apart, so swapped or duplicated channels do not compare equal.
    void fillWithSine (juce::AudioBuffer<float>& buffer, int startSample)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, 0.5f * std::sin (0.05f * (float) (startSample + i) + (float) channel));
    }

    /** The parameter named name, or null. */
    juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
    {
        for (auto* parameter : processor.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    }
}

//==============================================================================
TEST (HostedVst3Fixture, ParametersReadAsTheirTextsAtBothEnds)
{
    juce::VST3PluginFormat format;
    auto instance = createFrom (format, fixture ("FixtureParams"));
    ASSERT_NE (instance, nullptr);

    auto* level = parameterNamed (*instance, "Level");
    auto* active = parameterNamed (*instance, "Active");
    ASSERT_NE (level, nullptr);
    ASSERT_NE (active, nullptr);

    // getText takes a normalised value and leaves the parameter alone, so 0 and 1 show the two
    // ends of the range, here -24.0 and 6.0.
    EXPECT_EQ (level->getText (0.0f, 100), "-24.0");
    EXPECT_EQ (level->getText (1.0f, 100), "6.0");
    EXPECT_EQ (level->getLabel(), "dB");
    EXPECT_EQ (active->getText (0.0f, 100), "Off");
    EXPECT_EQ (active->getText (1.0f, 100), "On");

    // JUCE's VST3 wrapper adds a bypass parameter to a plug-in that declares none.
    auto twelve = createFrom (format, fixture ("FixtureTwelve"));
    ASSERT_NE (twelve, nullptr);
    // The bypass parameter is left out of the count by comparing pointers, so the result is what
    // the plug-in itself declares.
    auto numOwnParameters = 0;

    for (auto* parameter : twelve->getParameters())
        if (parameter != twelve->getBypassParameter())
            ++numOwnParameters;

    EXPECT_EQ (numOwnParameters, 12);
}

TEST (HostedVst3Fixture, ProcessesAsItsNameSays)
{
    // gain is the factor expected between input and output: -1 flips the sign, 1 passes the audio
    // through unchanged.
    struct Case { const char* name; float gain; };
    const Case cases[] = { { "FixtureInvert", -1.0f }, { "FixtureTwelve", 1.0f }, { "FixtureParams", 1.0f } };

    juce::VST3PluginFormat format;

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        auto instance = createFrom (format, fixture (testCase.name));
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        fillWithSine (buffer, 0);
        // A deep copy, taken before processing because processBlock overwrites buffer with the
        // output.
        const auto input = buffer;

        instance->processBlock (buffer, midi);

        // Compares samples at the same index, so a plug-in that delayed its output by even one
        // sample would fail as well.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_FLOAT_EQ (buffer.getSample (channel, i), testCase.gain * input.getSample (channel, i));

        instance->releaseResources();
    }
}

TEST (HostedVst3Fixture, StateRestoresIntoANewInstanceByteForByte)
{
    juce::VST3PluginFormat format;
    auto first = createFrom (format, fixture ("FixtureParams"));
    ASSERT_NE (first, nullptr);

    // Both parameters are moved before saving, so the state carries values chosen by the test.
    parameterNamed (*first, "Level")->setValueNotifyingHost (0.25f);
    parameterNamed (*first, "Active")->setValueNotifyingHost (0.0f);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    // A fresh instance shares nothing with the first one but the saved block, so the values
    // checked below have to travel through it.
    auto second = createFrom (format, fixture ("FixtureParams"));
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_FLOAT_EQ (parameterNamed (*second, "Level")->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (parameterNamed (*second, "Active")->getValue(), 0.0f);

    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    // Saving again must give the same bytes; this also covers state that the two parameter checks
    // do not look at.
    EXPECT_EQ (restored, saved);
}

//==============================================================================
namespace
{
    // One third-party plug-in to host. expectedName needs to be just a part of the reported name,
    // and the match is case-sensitive.
    struct Vst2Case
    {
        const char* file;
        const char* expectedName;
    };

    class HostedVst2 : public ::testing::TestWithParam<Vst2Case>
    {
    protected:
        // Skipping here keeps the test body from running, so a machine without the package reports
        // a skip and not a failure.
        void SetUp() override
        {
            if (! juce::File (GetParam().file).existsAsFile())
                GTEST_SKIP() << GetParam().file << " is missing: scripts/setup.sh installs it";
        }

        juce::VSTPluginFormat format;
    };
}

TEST_P (HostedVst2, ScansLoadsProcessesAndRestoresItsState)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, GetParam().file);
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->pluginFormatName, "VST");
    EXPECT_TRUE (types[0]->name.contains (GetParam().expectedName)) << types[0]->name;
    EXPECT_FALSE (types[0]->isInstrument);

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    // Stereo in and out, as an effect slot sets it.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    instance->setBusesLayout (stereo);
    instance->prepareToPlay (48000.0, 512);

    // JUCE processes in place, so one buffer has to hold the larger of the two channel counts. The
    // check for at least 2 protects the loops below, which read channels 0 and 1.
    const auto channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    ASSERT_GE (channels, 2);

    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    double energy = 0.0;

    // 40 blocks of 512 are 20480 samples, about 0.43 s at 48 kHz. The energy is summed over all of
    // them, so an effect whose output starts late still counts as sounding.
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        fillWithSine (buffer, block * 512);
        instance->processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto y = buffer.getSample (channel, i);
                // Checked before summing, since a single infinite sample would make the energy
                // infinite and let the check for silence pass.
                ASSERT_TRUE (std::isfinite (y));
                energy += (double) y * y;
            }
    }

    EXPECT_GT (energy, 0.0) << "the plug-in produced silence from a sine";

    // State: save, change a parameter, restore; the restored state reads back as saved.
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto& parameters = instance->getParameters();
    ASSERT_FALSE (parameters.isEmpty());
    const auto original = parameters[0]->getValue();
    // Picks a value at least 0.4 away from the original: 0.7 goes to 0.1, and 0.5 goes to 0.9.
    // Without a clear change, a restore that did nothing would go unnoticed.
    parameters[0]->setValueNotifyingHost (original > 0.5f ? 0.1f : 0.9f);

    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (parameters[0]->getValue(), original, 1.0e-6f);

    juce::MemoryBlock restored;
    instance->getStateInformation (restored);
    EXPECT_EQ (restored, saved);

    instance->releaseResources();
}

// Each entry becomes a test of its own, so one missing plug-in skips its own case and the other
// still runs.
INSTANTIATE_TEST_SUITE_P (ThirdPartyPlugins, HostedVst2, ::testing::Values (
    Vst2Case { "/usr/lib/lxvst/DragonflyRoomReverb-vst.so", "Room" },
    Vst2Case { "/usr/lib/vst/lsp-plugins/art-delay-stereo.so", "art-delay" }));

} // namespace PluginHostingTestFile
