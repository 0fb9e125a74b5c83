/*
 * Stands in for the application around an effect chain, so tests can decide what a chosen plug-in
 * turns into. A test registers a description in the known list, and the chain later hands a
 * description back to createPluginInstance or createNativeProcessor to get a processor. For the
 * in-memory format the description itself carries the gain, so nothing else has to be looked up at
 * creation. Counters, recorded messages and the hooks are public members: set a hook before the
 * load that should meet it, and read the counters afterwards. The two buffer helpers at the end
 * produce a repeatable signal and measure how far the output strays from it.
 */
#pragma once

// Services for effect-chain tests: a private known list (built-ins plus whatever a test adds),
// in-memory "Fake" plug-ins whose gain, state bytes and creation delay the test chooses, the
// fixture VST3s of the test tree, and messages recorded instead of shown.

#include "TestBuildPaths.h"
#include "framework/chain/EffectsHost.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/chain/PluginEffect.h"

#include "support/StubProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>

/** A hosted plug-in made in memory: multiplies channels 0 and 1 by its gain and keeps its state
    as raw bytes.
*/
class FakeHostedPlugin final : public StubProcessor<juce::AudioPluginInstance>
{
public:
    FakeHostedPlugin (const juce::PluginDescription& d, float gainToUse)
        : StubProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                                .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
          description (d), gain (gainToUse) {}

    // Returns the description it was created from unchanged, so the unique id given to addFake can
    // be read back from the instance.
    void fillInPluginDescription (juce::PluginDescription& d) const override  { d = description; }
    const juce::String getName() const override                              { return description.name; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Counted once per call whatever the block length, which lets a test tell whether the
        // processor ran at all.
        ++blocks;

        for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
            buffer.applyGain (ch, 0, buffer.getNumSamples(), gain);
    }

    using AudioPluginInstance::processBlock;

    void getStateInformation (juce::MemoryBlock& m) override                 { m.replaceAll (state.getData(), state.getSize()); }
    // Replaces the whole state with a copy of the bytes, without parsing them. getStateInformation
    // then returns exactly these bytes, so a round trip can be compared byte for byte.
    void setStateInformation (const void* data, int size) override           { state = juce::MemoryBlock (data, (size_t) size); }

    juce::PluginDescription description;
    float gain;
    juce::MemoryBlock state;
    // Atomic because a test may read the count while another thread is processing.
    std::atomic<int> blocks { 0 };
};

//==============================================================================
/** A built-in processor of the test's choosing: a name and type id, a gain, and a block count. */
class NamedTestProcessor final : public InternalPlugin
{
public:
    // The gain defaults to 1, which leaves the audio unchanged. Tests that must tell wet from dry
    // pass -1.
    NamedTestProcessor (const juce::String& nameToUse, int typeId, float gainToUse = 1.0f)
        : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                           .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
          name (nameToUse), gain (gainToUse)
    {
        processorTypeId = typeId;
        params.add (new MidiParam ("Amount", juce::NormalisableRange<float> (0.0f, 1.0f)));
        loadDefaultPresetOnPrepare = false;
    }

    const juce::String getName() const override                              { return name; }
    void prepareToProcess (double, int) override                             {}
    juce::Component* createProcessorUI() override                            { return nullptr; }

    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++blocks;
        // Scales every channel of the buffer, where the hosted fake stops after two.
        buffer.applyGain (gain);
    }

    juce::String name;
    float gain;
    std::atomic<int> blocks { 0 };
};

//==============================================================================
class TestChainServices final : public EffectChainServices
{
public:
    TestChainServices()
    {
        // The built-ins must be in the list before a test calls builtIn, which searches only this
        // list.
        NativeEffectList::addNativeEffectDescriptions (known);
        formats.addFormat (new juce::VST3PluginFormat());
        formats.addFormat (new juce::VSTPluginFormat());
    }

    juce::KnownPluginList& getKnownPluginList() override                     { return known; }

    // Routes by format name: "Fake" descriptions are built here in memory, others go to the real
    // format manager. Failure is a null result with a text in error.
    std::unique_ptr<juce::AudioPluginInstance> createPluginInstance (const juce::PluginDescription& d, double rate,
                                                                     int blockSize, juce::String& error) override
    {
        // Counts requests rather than successes, so failed creations and real plug-ins are
        // included.
        ++creations;

        if (d.pluginFormatName != "Fake")
            return formats.createPluginInstance (d, rate, blockSize, error);

        // Runs on the creating thread and before the failure check, so a hook that blocks here
        // delays failing creations as well as successful ones.
        if (onFakeCreate != nullptr)
            onFakeCreate();

        // The name given to addFake becomes part of the identifier, so a fake called "broken one"
        // is listed normally but fails when it is created.
        if (d.fileOrIdentifier.contains ("broken"))
        {
            error = "the module is missing";
            return nullptr;
        }

        // The gain travels as text in the version field: addFake with 0.5 stores "0.5", which is
        // read back here as 0.5f.
        auto created = std::make_unique<FakeHostedPlugin> (d, (float) d.version.getDoubleValue());
        // A non-owning pointer to the newest fake. The caller owns the instance, so the pointer is
        // valid only until that instance is destroyed or another one replaces it here.
        lastFake = created.get();
        return created;
    }

    // A test's makeNative takes over for all type ids once it is set; without it the real built-in
    // processor is created.
    InternalPlugin* createNativeProcessor (int typeId) override
    {
        if (makeNative != nullptr)
            return makeNative (typeId);

        return InternalPlugin::createProcessorOfType (typeId);
    }

    // Only counts the request. No preset is applied, so the processor keeps the values it has.
    void loadDefaultPreset (InternalPlugin&) override                        { ++defaultPresetLoads; }
    double getSampleRate() override                                          { return 48000.0; }
    int getBlockSize() override                                              { return 512; }
    juce::AudioPlayHead* getPlayHead() override                              { return nullptr; }

    void showMessage (const juce::String& title, const juce::String& message) override
    {
        messages.add (title + ": " + message);
    }

    //==============================================================================
    /** Adds a "Fake" plug-in whose processing multiplies by gain. */
    juce::PluginDescription addFake (const juce::String& name, float gain, int uid)
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = name;
        d.pluginFormatName = "Fake";
        d.fileOrIdentifier = "/fake/" + name;
        d.category = "Fx";
        d.version = juce::String (gain);
        d.uniqueId = uid;
        d.numInputChannels = d.numOutputChannels = 2;
        // The list treats an equal identifier and unique id as the same plug-in, so adding the
        // same name and uid again replaces the entry, including its gain.
        known.addType (d);
        return d;
    }

    /** Scans a fixture VST3 of the test tree into the list; an empty description when missing. */
    juce::PluginDescription addFixture (const juce::String& name)
    {
        const auto file = juce::File (MORVEL_FIXTURE_DIR).getChildFile ("plugins").getChildFile (name + ".vst3");
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (types, file.getFullPathName());

        if (types.isEmpty())
            return {};

        // Only the first type found in the module is listed and returned, even if the module holds
        // several.
        known.addType (*types[0]);
        return *types[0];
    }

    /** The built-in description of a type id. */
    juce::PluginDescription builtIn (int typeId) const
    {
        // Both conditions are needed, since a plug-in of another format could have the same number
        // as its unique id. An id that is not listed gives an empty description.
        for (const auto& d : known.getTypes())
            if (d.pluginFormatName == NativeEffectList::formatName && d.uniqueId == typeId)
                return d;

        return {};
    }

    juce::KnownPluginList known;
    juce::AudioPluginFormatManager formats;
    std::function<InternalPlugin* (int)> makeNative;
    std::function<void()> onFakeCreate;
    FakeHostedPlugin* lastFake = nullptr;
    juce::StringArray messages;
    int defaultPresetLoads = 0;
    int creations = 0;
};

//==============================================================================
/** A sine on every channel (channel c shifted in phase). */
inline void fillWithSine (juce::AudioBuffer<float>& buffer, int startSample = 0)
{
    // The sine advances 0.05 radians a sample, about 126 samples a cycle, with a peak of 0.5.
    // Passing block * 512 as startSample continues the wave across blocks of 512 without a jump.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (startSample + i) + 0.7f * (float) ch));
}

/** The largest difference between channel ch of a and scale times channel ch of b. */
inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int ch, float scale = 1.0f)
{
    // Takes its length from a, so b needs at least as many samples. With a scale of -0.5, an input
    // sample of 0.4 is expected to come out as -0.2.
    float worst = 0.0f;

    for (int i = 0; i < a.getNumSamples(); ++i)
        worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - scale * b.getSample (ch, i)));

    return worst;
}
