/*
 * Checks how the sample rate and block size for a new hosted plug-in are chosen, and that a
 * plug-in created with them reports them. The first test runs choose() on a table of stored and
 * master values; the second feeds its result into the creation of a real VST3 fixture. Rate and
 * block size fall back separately, from stored value to master value to 44100 Hz and 512 samples.
 */
#include "TestBuildPaths.h"
#include "framework/hosting/HostedPluginCreation.h"

#include <gtest/gtest.h>

namespace
{
    juce::AudioDeviceManager::AudioDeviceSetup setUp (double rate, int block)
    {
        juce::AudioDeviceManager::AudioDeviceSetup s;
        s.sampleRate = rate;
        s.bufferSize = block;
        return s;
    }
}

TEST (HostedPluginCreation, TheStoredSetUpDecidesAndAZeroFallsBackToTheMasterThenTheDefaults)
{
    // The last two fields are the expected outcome. In the last row the stored rate is 0, so the
    // master's 88200 is taken, while the stored block of 64 stands although the master has none.
    struct Case { double storedRate; int storedBlock; double masterRate; int masterBlock; double rate; int block; };
    const Case cases[] =
    {
        { 48000.0, 256, 96000.0, 128, 48000.0, 256 },
        { 0.0, 0, 96000.0, 128, 96000.0, 128 },      // JUCE's defaults: no device was opened
        { 0.0, 0, 0.0, 0, 44100.0, 512 },
        { 48000.0, 0, 0.0, 0, 48000.0, 512 },
        { 0.0, 64, 88200.0, 0, 88200.0, 64 },
    };

    // A fresh set-up really is 0 Hz / 0 samples in this JUCE.
    EXPECT_EQ (juce::AudioDeviceManager::AudioDeviceSetup().sampleRate, 0.0);
    EXPECT_EQ (juce::AudioDeviceManager::AudioDeviceSetup().bufferSize, 0);

    for (const auto& c : cases)
    {
        const auto rateAndBlock = HostedPluginCreation::choose (setUp (c.storedRate, c.storedBlock), c.masterRate, c.masterBlock);
        EXPECT_EQ (rateAndBlock.sampleRate, c.rate) << c.storedRate << "/" << c.storedBlock;
        EXPECT_EQ (rateAndBlock.blockSize, c.block) << c.storedRate << "/" << c.storedBlock;
    }
}

TEST (HostedPluginCreation, AHostedPluginStartsAtTheStoredRateAndBlockSize)
{
    const auto file = juce::File (MORVEL_FIXTURE_DIR).getChildFile ("plugins").getChildFile ("FixtureParams.vst3");
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile (types, file.getFullPathName());
    ASSERT_FALSE (types.isEmpty()) << file.getFullPathName();

    juce::AudioPluginFormatManager formats;
    // The manager takes ownership of the format. The separate vst3 object above serves just to
    // scan the file.
    formats.addFormat (new juce::VST3PluginFormat());

    juce::String error;
    // The master values differ from the stored ones in both fields, so 48000 and 256 below can
    // only have come from the stored set-up.
    const auto rateAndBlock = HostedPluginCreation::choose (setUp (48000.0, 256), 44100.0, 512);
    auto instance = HostedPluginCreation::createPluginInstanceWithSharedSettings (formats, *types[0], rateAndBlock, error);

    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getSampleRate(), 48000.0);
    EXPECT_EQ (instance->getBlockSize(), 256);
}
