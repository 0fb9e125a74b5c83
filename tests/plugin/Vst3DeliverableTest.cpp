// Loads the built Morvel.vst3 the way a host does, through JUCE's VST3 hosting.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include "TestBuildPaths.h"
#include "effects/processors/reverb/ReverbProcessor.h"
#include "effects/processors/spectral/StereoizerProcessor.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/parameters/SharedValueRanges.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorFactory.h"
#include "support/HostedPluginState.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"
#include "synth/VoiceTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <utility>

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

TEST_F (Vst3Deliverable, ShowsItsParametersToTheHost)
{
    juce::StringArray names;

    for (auto* p : instance->getParameters())
        names.add (p->getName (64));

    // The synthesiser's 83 parameters come first (the wrapper adds its own after them).
    ASSERT_GE (names.size(), 83);
    EXPECT_EQ (names[0], "Volume");
    EXPECT_EQ (names[82], "Portamento Speed");

    for (auto* expected : { "Volume", "Voice Gain", "Filter Freq", "Unison Stack", "Pitch Bend", "Mod Wheel",
                            "Pitch Bend Amount", "Portamento Speed" })
        EXPECT_TRUE (names.contains (expected)) << expected;

    // The host tells parameters apart by their ids: every one is its own.
    std::set<juce::String> ids;

    for (int i = 0; i < 83; ++i)
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (instance->getParameters()[i]))
            EXPECT_TRUE (ids.insert (withId->getParameterID()).second) << withId->getParameterID();

    EXPECT_EQ (ids.size(), 83u);
}

TEST_F (Vst3Deliverable, ProcessesBlocksAndTheSynthesiserReplacesItsInput)
{
    // The main processor oversamples below 96 kHz and reports the latency of its filters.
    instance->prepareToPlay (48000.0, 512);

    // The plug-in announces its latency to the host asynchronously.
    runMessageLoopUntil ([&] { return instance->getLatencySamples() > 0; }, 10000);
    EXPECT_GT (instance->getLatencySamples(), 0);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    const auto block = [&] (int index)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = std::sin (0.01f * (float) (index * 512 + i));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -x);
        }

        midi.clear();
        instance->processBlock (buffer, midi);
        return buffer.getMagnitude (0, buffer.getNumSamples());
    };

    // Its start (the default preset's load fades through the dry signal) settles, after which
    // the input no longer reaches the output: without notes the output is silent.
    int index = 0;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return block (index++) < 1.0e-4f; }, 15000));

    for (int n = 0; n < 10; ++n)
        ASSERT_LT (block (index++), 1.0e-4f) << "block " << n;

    instance->releaseResources();
}

TEST_F (Vst3Deliverable, PlaysANoteAtItsPitch)
{
    instance->prepareToPlay (48000.0, 512);
    runMessageLoopFor (200);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::vector<float> played;

    for (int b = 0; b < 60; ++b)
    {
        buffer.clear();
        midi.clear();

        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);

        instance->processBlock (buffer, midi);

        if (b >= 20)
            played.insert (played.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }

    ASSERT_GE (played.size(), 16384u);
    EXPECT_GT (juce::FloatVectorOperations::findMinAndMax (played.data(), (int) played.size()).getLength(), 0.01f);
    EXPECT_NEAR (voice_test::peakFrequency (played.data(), 16384, 48000.0), 440.0, 1.0);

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

TEST_F (Vst3Deliverable, NonDefaultStateRoundTripsThroughTheHostInterface)
{
    const auto findMix = [] (juce::AudioPluginInstance& p) -> juce::AudioProcessorParameter*
    {
        for (auto* param : p.getParameters())
            if (param->getName (64) == "Filter Mix")
                return param;

        return nullptr;
    };

    auto* mix = findMix (*instance);
    ASSERT_NE (mix, nullptr);

    // A host hands parameter changes to the plug-in with its blocks.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    const auto processFor = [&] (juce::AudioPluginInstance& p, int milliseconds)
    {
        p.prepareToPlay (48000.0, 512);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
        {
            buffer.clear();
            midi.clear();
            p.processBlock (buffer, midi);
            runMessageLoopFor (10);
        }

        p.releaseResources();
    };

    mix->setValueNotifyingHost (0.42f);
    processFor (*instance, 100);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    const auto savedState = pluginStateInside (saved);
    ASSERT_TRUE (savedState.hasType ("state")) << "the host's state holds the plug-in's chunk";
    EXPECT_NEAR ((double) savedState.getChildWithName ("Morvel").getChildWithName ("FilterMix")["value"], 42.0, 1e-3);

    juce::String error;
    auto second = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;

    juce::MemoryBlock fresh;
    second->getStateInformation (fresh);
    EXPECT_NE ((double) pluginStateInside (fresh).getChildWithName ("Morvel").getChildWithName ("FilterMix")["value"], 42.0);

    // The host reads the parameters right after handing over the state: they already hold the
    // restored values, and a save at once gives the same bytes.
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    auto* secondMix = findMix (*second);
    ASSERT_NE (secondMix, nullptr);
    EXPECT_NEAR (secondMix->getValue(), 0.42f, 1e-4f);

    // The state keeps values in the parameters' units: a skewed range may move one by a rounding step.
    for (int i = 0; i < instance->getParameters().size(); ++i)
        EXPECT_NEAR (second->getParameters()[i]->getValue(), instance->getParameters()[i]->getValue(), 1.0e-6f)
            << instance->getParameters()[i]->getName (64);

    juce::MemoryBlock savedAtOnce;
    second->getStateInformation (savedAtOnce);
    EXPECT_EQ (savedAtOnce, saved);

    // The rest of the state is applied on the plug-in's load/save thread (after the fade of its
    // output); written afterwards from the restored parameters, it is the same bytes.
    processFor (*second, 1000);
    EXPECT_NEAR (secondMix->getValue(), 0.42f, 1e-4f);

    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_EQ (pluginStateInside (restored).toXmlString(), savedState.toXmlString());
    EXPECT_EQ (restored, saved);
}

namespace
{
    /** One silent block of 512 samples, under the callback lock as a host plays it. */
    void playBlock (juce::AudioPluginInstance& p)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const juce::ScopedLock sl (p.getCallbackLock());
        p.processBlock (buffer, midi);
    }

    /** Plays silent blocks with the message loop turning, as a host with its GUI thread does. */
    void playFor (juce::AudioPluginInstance& p, int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
        {
            playBlock (p);
            runMessageLoopFor (10);
        }
    }

    /** Prepared at 48 kHz in blocks of 512, played for 300 ms, then saved, as a host's project holds it. */
    juce::MemoryBlock playedAndSaved (juce::AudioPluginInstance& p)
    {
        p.prepareToPlay (48000.0, 512);
        playFor (p, 300);
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        return saved;
    }

    const juce::Identifier handedOverMark ("handedOverByTheTest");

    /** The state a slot saves for a built-in effect with every parameter moved off its default,
        its processor's state marked as the test's.
    */
    juce::ValueTree slotWithEffect (const juce::String& name, int typeId, int slot)
    {
        juce::ValueTree child ("effect" + juce::String (slot));
        const std::unique_ptr<InternalPlugin> effect (InternalPlugin::createProcessorOfType (typeId));

        if (effect == nullptr)
            return child;

        for (int i = 0; i < effect->params.size(); ++i)
        {
            auto* p = effect->params[i];
            p->setNormalisedValue (std::fmod (p->getValue() + 0.3f + 0.07f * (float) (i % 5), 1.0f), true, 0.0f);
        }

        effect->addStateTo (child);
        child.setProperty ("pluginName", NativeEffectList::createDescription (name, typeId).createIdentifierString(), nullptr);

        // A save while a processor's state loads gives the state it was handed: a mark of the
        // test's own tells that apart from what the effect saves once its load is over.
        child.getChildWithName (effect->getStateTreeType()).setProperty (handedOverMark, true, nullptr);
        return child;
    }
}

namespace
{
    juce::ValueTree chainOf (const juce::ValueTree& pluginState)
    {
        return pluginState.getChildWithName ("Morvel").getChildWithName ("effectsChain");
    }

    /** True when every slot of the saved chain holds its effect as a slot saves it, with its
        switches and the processor's own state, saved by the effect (not the one the test handed
        over, which a save gives while the effect's load runs).
    */
    bool hasRestoredSlots (const juce::ValueTree& pluginState, size_t numSlots)
    {
        const auto chain = chainOf (pluginState);

        for (size_t slot = 0; slot < numSlots; ++slot)
        {
            const auto child = chain.getChildWithName ("effect" + juce::String ((int) slot));

            if (! child.hasProperty ("pluginName") || ! child.getChildWithName ("enabled").isValid() || child.getNumChildren() < 4)
                return false;

            for (const auto& part : child)
                if (part.hasProperty (handedOverMark))
                    return false;
        }

        return true;
    }

    /** Plays for at least minimumMs, then on until the plug-in's saved state has all its slots
        restored and no longer changes from one save to the next (what the parameters' reactions
        on the message thread derive included); at most timeoutMs in all. Returns that state.
    */
    juce::MemoryBlock savedOnceRestored (juce::AudioPluginInstance& p, size_t numSlots, int minimumMs = 1500, int timeoutMs = 60000)
    {
        playFor (p, minimumMs);
        juce::MemoryBlock saved, previous;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            p.getStateInformation (saved);

            if ((hasRestoredSlots (pluginStateInside (saved), numSlots) && saved == previous)
                 || juce::Time::getMillisecondCounter() > end)
                return saved;

            previous = saved;
            playFor (p, 300);
        }
    }
}

TEST_F (Vst3Deliverable, EveryEffectInASlotSavesAgainWhatItRestored)
{
    const auto start = playedAndSaved (*instance);
    const auto startState = pluginStateInside (start);
    ASSERT_TRUE (chainOf (startState).isValid());

    // Every built-in effect the slots offer, in chains of at most eight slots.
    std::vector<std::vector<std::pair<juce::String, int>>> chains (1);

    for (const auto& entry : NativeEffectList::getEntries())
    {
        if (ProcessorFactory::find (entry.typeId) == nullptr || ProcessorFactory::find (entry.typeId)->create == nullptr)
            continue;

        if (chains.back().size() == 8)
            chains.emplace_back();

        chains.back().emplace_back (entry.name, entry.typeId);
    }

    for (const auto& effects : chains)
    {
        auto state = startState.createCopy();
        auto chain = chainOf (state);
        chain.removeAllChildren (nullptr);
        chain.setProperty ("numOfEffects", (int) effects.size(), nullptr);

        for (size_t slot = 0; slot < effects.size(); ++slot)
            chain.appendChild (slotWithEffect (effects[slot].first, effects[slot].second, (int) slot), nullptr);

        const auto handed = withPluginState (start, state);
        ASSERT_GT (handed.getSize(), 0u);
        instance->setStateInformation (handed.getData(), (int) handed.getSize());

        // save -> reload into a new instance -> save.
        const auto saved = savedOnceRestored (*instance, effects.size());
        const auto savedState = pluginStateInside (saved);
        ASSERT_TRUE (hasRestoredSlots (savedState, effects.size()));

        juce::String error;
        auto second = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (second, nullptr) << error;
        second->prepareToPlay (48000.0, 512);
        second->setStateInformation (saved.getData(), (int) saved.getSize());

        const auto again = savedOnceRestored (*second, effects.size());
        const auto againState = pluginStateInside (again);

        for (size_t slot = 0; slot < effects.size(); ++slot)
        {
            const auto name = "effect" + juce::String ((int) slot);
            EXPECT_EQ (chainOf (againState).getChildWithName (name).toXmlString(), chainOf (savedState).getChildWithName (name).toXmlString())
                << effects[slot].first;
        }

        EXPECT_TRUE (again == saved);
        second->releaseResources();
    }

    instance->releaseResources();
}

namespace
{
    /** The state the slot's built-in effect saved (its processor's own tree), or an invalid tree. */
    juce::ValueTree savedEffectState (const juce::ValueTree& pluginState, int slot, const juce::Identifier& type)
    {
        return chainOf (pluginState).getChildWithName ("effect" + juce::String (slot)).getChildWithName (type);
    }

    /** The first four parameters of a built-in effect that a slot's macros stand for, in order
        (the slot gives "Enabled" none).
    */
    juce::Array<MidiParam*> macroTargets (InternalPlugin& effect)
    {
        juce::Array<MidiParam*> targets;

        for (auto* p : effect.params)
            if (p->getParamName() != "Enabled" && targets.size() < 4)
                targets.add (p);

        return targets;
    }

    /** Notes, from any thread, when a host parameter has been set to a value: the host calls its
        listeners once it has taken the value in (its own copy and the queue of values it passes on
        to the plug-in's controller).
    */
    class HostValueWatch : private juce::AudioProcessorParameter::Listener
    {
    public:
        HostValueWatch (juce::AudioProcessorParameter& p, float valueToWatchFor)
            : parameter (p), watched (valueToWatchFor)
        {
            parameter.addListener (this);
        }

        ~HostValueWatch() override  { parameter.removeListener (this); }

        bool hasSeenIt() const      { return seen.load(); }

    private:
        void parameterValueChanged (int, float newValue) override
        {
            if (std::abs (newValue - watched) < 1.0e-4f)
                seen = true;
        }

        void parameterGestureChanged (int, bool) override {}

        juce::AudioProcessorParameter& parameter;
        const float watched;
        std::atomic<bool> seen { false };
    };
}

// A host reopening a project hands the state over from a thread of its own and plays at once. A
// busy machine builds the chain's effects one after another; the host's automation of a slot's
// parameters ("synthFX<slot><n>") reaches the slot's effect from the moment it plays, while the
// slots after it are still being built, in the block that carries it, and a save writes it.
// MorvelAP.SlotHostParametersDriveTheEffectAsSoonAsTheSlotHoldsIt covers the relink itself.
TEST_F (Vst3Deliverable, AutomationOfASlotReachesItsEffectFromTheMomentItPlays)
{
    const auto start = playedAndSaved (*instance);
    auto state = pluginStateInside (start).createCopy();
    auto chain = chainOf (state);
    ASSERT_TRUE (chain.isValid());
    chain.removeAllChildren (nullptr);
    chain.setProperty ("numOfEffects", 4, nullptr);

    // Slot 3 (the reverb) is built first, the other three after it.
    const auto& entries = NativeEffectList::getEntries();
    int filled = 0;

    for (const auto& entry : entries)
        if (filled < 3 && entry.typeId != ReverbProcessor::typeId && ProcessorFactory::find (entry.typeId) != nullptr
             && ProcessorFactory::find (entry.typeId)->create != nullptr)
            chain.appendChild (slotWithEffect (entry.name, entry.typeId, filled++), nullptr);

    const auto reverbEntry = std::find_if (entries.begin(), entries.end(), [] (const auto& e) { return e.typeId == ReverbProcessor::typeId; });
    ASSERT_NE (reverbEntry, entries.end());
    const std::unique_ptr<InternalPlugin> reference (InternalPlugin::createProcessorOfType (ReverbProcessor::typeId));
    ASSERT_NE (reference, nullptr);
    const auto type = reference->getStateTreeType();
    const auto targets = macroTargets (*reference);
    ASSERT_EQ (targets.size(), 4);

    // The reverb's state carries the test's mark (slotWithEffect) until the reverb saves its own.
    const auto reverbSlot = slotWithEffect (reverbEntry->name, reverbEntry->typeId, 3);
    auto reverbState = reverbSlot.getChildWithName (type);
    ASSERT_TRUE (reverbState.isValid());
    chain.appendChild (reverbSlot, nullptr);

    const auto handed = withPluginState (start, state);
    ASSERT_GT (handed.getSize(), 0u);

    // Once the slot's parameters stand for the reverb, the plug-in tells the host once what they
    // hold, from its own message thread (on Linux a thread of the plug-in's). JUCE's host keeps
    // such a value in a queue for the plug-in's controller until its own message thread comes round
    // or it saves, and then hands it to the controller, which sets it in the plug-in: automation
    // that the host set meanwhile would be overwritten by the older value. A host plays its
    // automation over values it has taken in: the test waits for that report, and then for a
    // save, which empties the queue.
    std::vector<float> reported;
    std::vector<std::unique_ptr<HostValueWatch>> reports;

    for (int j = 0; j < 4; ++j)
    {
        targets[j]->setPlainValue ((float) reverbState.getChildWithName (targets[j]->getChildName())["value"]);
        reported.push_back (targets[j]->getValue());
        reports.push_back (std::make_unique<HostValueWatch> (*instance->getParameters()[MorvelAP::firstSlotParamIndex + 4 * 3 + j],
                                                             reported.back()));
    }

    const auto reportsTakenIn = [&] { return std::all_of (reports.begin(), reports.end(), [] (const auto& r) { return r->hasSeenIt(); }); };

    std::atomic<bool> restored { false };
    std::thread hostThread ([&] { instance->setStateInformation (handed.getData(), (int) handed.getSize()); restored = true; });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return restored.load(); }, 30000));
    hostThread.join();

    // Plays until the reverb's own load is over (it then joins the chain): the plug-in saves
    // the reverb's own values, those the state gave it. The save that follows the host's taking
    // in of the plug-in's report passes the report on.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        const auto reportedBeforeTheSave = reportsTakenIn();
        playBlock (*instance);

        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        const auto reverb = savedEffectState (pluginStateInside (saved), 3, type);

        return reportedBeforeTheSave && reverb.isValid() && ! reverb.hasProperty (handedOverMark)
                && reverb.getChildWithName (targets[0]->getChildName())["value"] == reverbState.getChildWithName (targets[0]->getChildName())["value"];
    }, 60000));

    // The host plays its automation of the slot's four parameters back with its next blocks.
    std::vector<float> wanted;
    std::vector<double> expected;

    for (int j = 0; j < 4; ++j)
    {
        wanted.push_back (reported[(size_t) j] < 0.5f ? 0.9f : 0.1f);
        targets[j]->setValue (wanted.back());
        expected.push_back ((double) targets[j]->getPlainValue());
    }

    for (int block = 0; block < 3; ++block)
    {
        for (int j = 0; j < 4; ++j)
            instance->getParameters()[MorvelAP::firstSlotParamIndex + 4 * 3 + j]->setValue (wanted[(size_t) j]);

        playBlock (*instance);
    }

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto after = pluginStateInside (saved);
    const auto reverb = savedEffectState (after, 3, type);
    ASSERT_TRUE (reverb.isValid());

    for (int j = 0; j < 4; ++j)
    {
        const auto id = targets[j]->getChildName();
        const auto tolerance = 1.0e-4 * (1.0 + std::abs (expected[(size_t) j]));
        EXPECT_NEAR ((double) reverb.getChildWithName (id)["value"], expected[(size_t) j], tolerance) << id.toString();
        EXPECT_NEAR ((double) after.getChildWithName ("Morvel").getChildWithName ("synthFX3" + juce::String (j))["value"],
                     expected[(size_t) j], tolerance) << id.toString();
    }

    instance->releaseResources();
}

// The synthesiser's parameters moved off their defaults through the host (the slots' included)
// come back from a reload with the voices' oscillator settings that follow them ("voiceTree":
// each oscillator's volume, pan, skew, overtones, phase and tone offset): the reloaded instance
// saves the same bytes.
TEST_F (Vst3Deliverable, TheSynthesiserWithMovedParametersSavesAgainWhatItRestored)
{
    instance->prepareToPlay (48000.0, 512);
    const auto& hostParameters = instance->getParameters();

    for (int i = 0; i < juce::jmin (83, hostParameters.size()); ++i)
        hostParameters[i]->setValueNotifyingHost (std::fmod (hostParameters[i]->getDefaultValue() + 0.2f + 0.05f * (float) (i % 7), 1.0f));

    playFor (*instance, 1000);
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    juce::String error;
    auto second = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->prepareToPlay (48000.0, 512);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    playFor (*second, 3000);

    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (pluginStateInside (again).toXmlString(), pluginStateInside (saved).toXmlString());
    EXPECT_TRUE (again == saved);
}

namespace
{
    /** The first tree named type below tree (depth first), or an invalid one. */
    juce::ValueTree findChildBelow (const juce::ValueTree& tree, const juce::Identifier& type)
    {
        for (const auto& child : tree)
        {
            if (child.hasType (type))
                return child;

            if (auto found = findChildBelow (child, type); found.isValid())
                return found;
        }

        return {};
    }
}

// A saved value awkward in float (a compressor's ratio saved by an older build as 0.55000007, and
// most host values) comes back from a reload exactly as saved: the host's next save of the reloaded
// project gives the same bytes, and the sound is the one that was saved.
TEST_F (Vst3Deliverable, AwkwardSavedValuesComeBackExactlyAndSaveTheSameBytes)
{
    // Each host parameter another value, stepping by the golden ratio, saved with an empty chain.
    instance->prepareToPlay (48000.0, 512);
    const auto& hostParameters = instance->getParameters();

    for (int i = 0; i < hostParameters.size(); ++i)
        hostParameters[i]->setValueNotifyingHost ((float) std::fmod (0.3137 + 0.6180339887 * i, 1.0));

    playFor (*instance, 1000);
    juce::MemoryBlock first;
    instance->getStateInformation (first);

    // The same state with a compressor in the first slot, its ratio as an older build saved it.
    auto state = pluginStateInside (first).createCopy();
    auto chain = chainOf (state);
    ASSERT_TRUE (chain.isValid());

    const auto ratio = 0.55000007f;
    const auto compressor = std::find_if (NativeEffectList::getEntries().begin(), NativeEffectList::getEntries().end(),
                                          [] (const auto& e) { return juce::String (e.name) == "Compressor"; });
    ASSERT_NE (compressor, NativeEffectList::getEntries().end());
    auto slot = slotWithEffect (compressor->name, compressor->typeId, 0);
    findChildBelow (slot, "Ratio").setProperty ("value", (double) ratio, nullptr);
    chain.removeAllChildren (nullptr);
    chain.setProperty ("numOfEffects", 1, nullptr);
    chain.appendChild (slot, nullptr);

    const auto handed = withPluginState (first, state);
    ASSERT_GT (handed.getSize(), 0u);

    // Loaded and saved: the ratio is the one handed over.
    juce::String error;
    auto second = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->prepareToPlay (48000.0, 512);
    second->setStateInformation (handed.getData(), (int) handed.getSize());
    const auto saved = savedOnceRestored (*second, 1);
    const auto savedState = pluginStateInside (saved);

    const auto savedRatio = (double) findChildBelow (chainOf (savedState), "Ratio")["value"];
    EXPECT_EQ (savedRatio, (double) ratio) << juce::String (savedRatio, 10);

    // Loaded again: the same bytes.
    auto third = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (third, nullptr) << error;
    third->prepareToPlay (48000.0, 512);
    third->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto again = savedOnceRestored (*third, 1);
    EXPECT_EQ (pluginStateInside (again).toXmlString(), savedState.toXmlString());
    EXPECT_TRUE (again == saved);

    third->releaseResources();
    second->releaseResources();
    instance->releaseResources();
}

namespace
{
    /** The names of the plug-in's program lists, as a host or validator reads them from the VST3
        component's unit information.
    */
    juce::StringArray programNamesOf (juce::AudioPluginInstance& instance)
    {
        struct ComponentVisitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override   { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        };

        ComponentVisitor visitor;
        instance.getExtensions (visitor);

        juce::StringArray names;

        if (visitor.component == nullptr)
            return names;

        Steinberg::Vst::IUnitInfo* units = nullptr;

        if (visitor.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk
             || units == nullptr)
            return names;

        for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
        {
            Steinberg::Vst::ProgramListInfo info {};

            if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                continue;

            for (Steinberg::int32 program = 0; program < info.programCount; ++program)
            {
                Steinberg::Vst::String128 name {};

                if (units->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                    names.add (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)));
                else
                    names.add ({});
            }
        }

        units->release();
        return names;
    }
}

TEST_F (Vst3Deliverable, EveryProgramOfItsProgramListHasAName)
{
    const auto names = programNamesOf (*instance);

    ASSERT_FALSE (names.isEmpty()) << "the plug-in shows no program list";

    for (const auto& name : names)
        EXPECT_TRUE (name.isNotEmpty()) << names.joinIntoString (", ");

    // No preset loaded yet (the test's application data holds none).
    EXPECT_EQ (names[0], "Default");
}

namespace
{
    juce::AudioProcessorParameter* hostParameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* parameter : p.getParameters())
            if (parameter->getName (64) == name)
                return parameter;

        return nullptr;
    }

    /** The value the plug-in's state stores for a parameter of the synthesiser. */
    double storedSynthValue (const juce::MemoryBlock& hostState, const juce::Identifier& child)
    {
        return (double) pluginStateInside (hostState).getChildWithName ("Morvel").getChildWithName (child)["value"];
    }
}

// The release of a new instrument (300 ms) is what a host reads and what a save writes, as it is
// what plays; a link to it made and removed (states handed over with an LFO linked to it, then
// without) leaves the next save byte for byte as the first.
TEST_F (Vst3Deliverable, ANewReleaseSavesAsItPlaysAndALinkMadeAndRemovedSavesTheSameBytes)
{
    instance->prepareToPlay (48000.0, 512);
    playFor (*instance, 300);

    auto* release = hostParameterNamed (*instance, "Release");
    ASSERT_NE (release, nullptr);
    EXPECT_NEAR (release->getText (release->getValue(), 20).getFloatValue(), 300.0f, 0.01f) << "what a host reads";

    juce::MemoryBlock first;
    instance->getStateInformation (first);
    EXPECT_NEAR (storedSynthValue (first, "Release"), 300.0, 0.01) << "what a save writes";

    // The same state with an LFO linked to the release, as the synthesiser saves one.
    auto linked = pluginStateInside (first).createCopy();
    {
        auto synth = voice_test::makeSynth();
        auto lfo = synth->createMod (AutoMod::lfoType);
        ASSERT_NE (lfo, nullptr);
        lfo->addLink (synth->params[MorvelAP::releaseIndex], 0.5f);

        juce::MemoryBlock chunk;
        synth->getStateInformation (chunk);
        const auto withLfo = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()).getChildWithName ("Morvel");
        auto morvel = linked.getChildWithName ("Morvel");
        morvel.setProperty ("numOfMods", withLfo["numOfMods"], nullptr);

        for (const auto& child : withLfo)
        {
            if (! child.getType().toString().startsWith ("mod"))
                continue;

            morvel.removeChild (morvel.getChildWithName (child.getType()), nullptr);
            morvel.appendChild (child.createCopy(), nullptr);
        }
    }

    const auto handed = withPluginState (first, linked);
    ASSERT_GT (handed.getSize(), 0u);
    instance->setStateInformation (handed.getData(), (int) handed.getSize());
    playFor (*instance, 1000);

    juce::MemoryBlock whileLinked;
    instance->getStateInformation (whileLinked);
    ASSERT_EQ ((int) pluginStateInside (whileLinked).getChildWithName ("Morvel")["numOfMods"], (int) linked.getChildWithName ("Morvel")["numOfMods"]);

    // Unlinked: the first state again, played, saved.
    instance->setStateInformation (first.getData(), (int) first.getSize());
    playFor (*instance, 1000);

    juce::MemoryBlock again;
    instance->getStateInformation (again);
    EXPECT_EQ (pluginStateInside (again).toXmlString(), pluginStateInside (first).toXmlString());
    EXPECT_TRUE (again == first);
    EXPECT_NEAR (release->getText (release->getValue(), 20).getFloatValue(), 300.0f, 0.01f);

    instance->releaseResources();
}

namespace
{
    /** Note 60 held from the first of numBlocks blocks to the end of the last (the callback lock
        held, the message loop turning between blocks): what the plug-in played.
    */
    juce::AudioBuffer<float> deliverableNoteRender (juce::AudioPluginInstance& p, int numBlocks)
    {
        juce::AudioBuffer<float> played (2, 512 * numBlocks), buffer (2, 512);
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            buffer.clear();
            midi.clear();

            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

            if (b == numBlocks - 1)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 511);

            {
                const juce::ScopedLock sl (p.getCallbackLock());
                p.processBlock (buffer, midi);
            }

            for (int c = 0; c < 2; ++c)
                played.copyFrom (c, b * 512, buffer, c, 0, 512);

            runMessageLoopFor (1);
        }

        return played;
    }

    /** The largest difference between the two channels of a render. */
    float deliverableSideDifference (const juce::AudioBuffer<float>& render)
    {
        auto worst = 0.0f;

        for (int i = 0; i < render.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (render.getSample (0, i) - render.getSample (1, i)));

        return worst;
    }

    /** The stereoizer's values in the first slot of a saved state. */
    std::pair<double, double> stereoizerBand (const juce::MemoryBlock& hostState)
    {
        const auto slot = chainOf (pluginStateInside (hostState)).getChildWithName ("effect0");
        return { (double) findChildBelow (slot, "MinFreq")["value"], (double) findChildBelow (slot, "MaxFreq")["value"] };
    }
}

// The stereoizer's band automated by a host narrower than its editor lets it be (through the
// synthesiser's slot parameters, which tell the effect nothing) is what plays, what a save writes
// and what the saved project gives when it is opened again after another: its band as it was,
// the same bytes. With the band's ends crossed nothing is widened: both channels play the same
// samples, before the save and after the reload. (The synthesiser's filter LFO runs on between
// the two notes, so the notes themselves differ a little; what the band does to them is compared.)
TEST_F (Vst3Deliverable, AStereoizerBandAutomatedTooNarrowPlaysSavesAndReloadsAsItWas)
{
    const auto stereoizer = std::find_if (NativeEffectList::getEntries().begin(), NativeEffectList::getEntries().end(),
                                          [] (const auto& e) { return juce::String (e.name) == "Stereoizer"; });
    ASSERT_NE (stereoizer, NativeEffectList::getEntries().end());

    const struct { const char* what; float minFreq, maxFreq; bool crossed; } cases[] = {
        { "crossed", 0.6f, 0.55f, true },
        { "narrow",  0.5f, 0.55f, false },
    };

    const auto start = playedAndSaved (*instance);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The stereoizer alone in the first slot, fully wet and wide.
        auto state = pluginStateInside (start).createCopy();
        auto chain = chainOf (state);
        ASSERT_TRUE (chain.isValid());
        auto slot = slotWithEffect (stereoizer->name, stereoizer->typeId, 0);
        findChildBelow (slot, "Mix").setProperty ("value", 100.0, nullptr);
        findChildBelow (slot, "Width").setProperty ("value", 1.0, nullptr);
        chain.removeAllChildren (nullptr);
        chain.setProperty ("numOfEffects", 1, nullptr);
        chain.appendChild (slot, nullptr);

        const auto handed = withPluginState (start, state);
        ASSERT_GT (handed.getSize(), 0u);
        instance->setStateInformation (handed.getData(), (int) handed.getSize());
        savedOnceRestored (*instance, 1);

        // The slot's third and fourth parameters show the band's ends.
        auto* minFreq = instance->getParameters()[63 + StereoizerProcessor::minFreqIndex];
        auto* maxFreq = instance->getParameters()[63 + StereoizerProcessor::maxFreqIndex];
        minFreq->setValue (c.minFreq);
        maxFreq->setValue (c.maxFreq);
        playFor (*instance, 300);

        const auto before = deliverableNoteRender (*instance, 60);
        const auto saved = savedOnceRestored (*instance, 1);
        const auto band = stereoizerBand (saved);
        const auto range = spectrumRange();
        EXPECT_NEAR (band.first, range.convertFrom0to1 (c.minFreq), 1.0);
        EXPECT_NEAR (band.second, range.convertFrom0to1 (c.maxFreq), 1.0);

        // Reopened: another state first (the band as the slot was set up), then the saved one.
        instance->setStateInformation (handed.getData(), (int) handed.getSize());
        savedOnceRestored (*instance, 1);
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto again = savedOnceRestored (*instance, 1);

        EXPECT_EQ (stereoizerBand (again), band);
        EXPECT_TRUE (again == saved);

        const auto after = deliverableNoteRender (*instance, 60);
        EXPECT_GT (before.getMagnitude (0, 0, before.getNumSamples()), 0.01f);

        if (c.crossed)
        {
            EXPECT_LT (deliverableSideDifference (before), 1.0e-6f) << "nothing widened before the save";
            EXPECT_LT (deliverableSideDifference (after), 1.0e-6f) << "nothing widened after the reload";
        }
    }

    instance->releaseResources();
}

namespace
{
    /** Hands a state to the plug-in from a thread of its own, as hosts do, while the message loop
        turns (the hosting may lock the message manager for it). False when it has not ended in 30 s.
    */
    bool setStateFromWorkerThread (juce::AudioPluginInstance& p, const juce::MemoryBlock& state)
    {
        std::atomic<bool> done { false };
        std::thread worker ([&] { p.setStateInformation (state.getData(), (int) state.getSize()); done = true; });
        const auto ended = runMessageLoopUntil ([&] { return done.load(); }, 30000);
        worker.join();
        return ended;
    }

    /** The plain value of the parameter named type in the chain's slot "effect<slot>". */
    double slotValue (const juce::MemoryBlock& hostState, int slot, const juce::Identifier& type)
    {
        const auto child = chainOf (pluginStateInside (hostState)).getChildWithName ("effect" + juce::String (slot));
        return (double) findChildBelow (child, type)["value"];
    }
}

// A project reopened in a new instance whose state a host hands over from its own thread: the
// effects in the slots come back with their own values (a stereoizer band wide enough to need no
// repair, a flow filter's cutoff), the host reads them through the slots' parameters on their
// effects' scales, they play, and the project saves the same bytes again. The slots' parameters
// take the state's values while the effects are still being built: nothing the host heard of
// them then may come back later and move an effect. Ten new instances, one after another.
TEST_F (Vst3Deliverable, AnEffectInASlotReopenedInANewInstanceKeepsItsValues)
{
    const auto& entries = NativeEffectList::getEntries();
    const auto entryNamed = [&entries] (const char* name)
    {
        return std::find_if (entries.begin(), entries.end(), [name] (const auto& e) { return juce::String (e.name) == name; });
    };

    const auto stereoizer = entryNamed ("Stereoizer");
    const auto flowFilter = entryNamed ("Flowfilter");
    ASSERT_NE (stereoizer, entries.end());
    ASSERT_NE (flowFilter, entries.end());

    const auto start = playedAndSaved (*instance);

    auto state = pluginStateInside (start).createCopy();
    auto chain = chainOf (state);
    ASSERT_TRUE (chain.isValid());

    auto band = slotWithEffect (stereoizer->name, stereoizer->typeId, 0);
    findChildBelow (band, "MinFreq").setProperty ("value", 214.6, nullptr);
    findChildBelow (band, "MaxFreq").setProperty ("value", 2000.0, nullptr);
    auto filter = slotWithEffect (flowFilter->name, flowFilter->typeId, 1);
    findChildBelow (filter, "Freq").setProperty ("value", 800.0, nullptr);

    chain.removeAllChildren (nullptr);
    chain.setProperty ("numOfEffects", 2, nullptr);
    chain.appendChild (band, nullptr);
    chain.appendChild (filter, nullptr);

    const auto handed = withPluginState (start, state);
    ASSERT_GT (handed.getSize(), 0u);
    ASSERT_TRUE (setStateFromWorkerThread (*instance, handed));
    const auto saved = savedOnceRestored (*instance, 2);

    ASSERT_NEAR (slotValue (saved, 0, "MinFreq"), 214.6, 0.01);
    ASSERT_NEAR (slotValue (saved, 0, "MaxFreq"), 2000.0, 0.01);
    ASSERT_NEAR (slotValue (saved, 1, "Freq"), 800.0, 0.01);

    // The host parameters of the stereoizer's band's ends and of the filter's cutoff.
    const struct { int parameter, slot; const char* name; } shown[] = {
        { 63 + StereoizerProcessor::minFreqIndex, 0, "MinFreq" },
        { 63 + StereoizerProcessor::maxFreqIndex, 0, "MaxFreq" },
        { 63 + 4 + 1,                             1, "Freq" },
    };

    const auto& range = spectrumRange();

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));

        juce::String error;
        auto reopened = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (reopened, nullptr) << error;
        reopened->prepareToPlay (48000.0, 512);
        ASSERT_TRUE (setStateFromWorkerThread (*reopened, saved));

        for (const auto& s : shown)
        {
            const auto atOnce = reopened->getParameters()[s.parameter]->getValue();
            EXPECT_TRUE (atOnce >= 0.0f && atOnce <= 1.0f) << s.name;
        }

        // The host starts playing once the project has opened: the message loop turns first.
        runMessageLoopFor (2000);

        for (const auto& s : shown)
            EXPECT_NEAR (reopened->getParameters()[s.parameter]->getValue(),
                         range.convertTo0to1 ((float) slotValue (saved, s.slot, s.name)), 1.0e-4f) << s.name;

        const auto played = deliverableNoteRender (*reopened, 40);
        EXPECT_GT (played.getMagnitude (0, played.getNumSamples()), 0.01f);

        const auto afterPlaying = savedOnceRestored (*reopened, 2);

        for (const auto& s : shown)
            EXPECT_NEAR (slotValue (afterPlaying, s.slot, s.name), slotValue (saved, s.slot, s.name), 0.01) << s.name;

        EXPECT_TRUE (afterPlaying == saved);
        reopened->releaseResources();
    }

    instance->releaseResources();
}

// A project that stored a value over a wider range than a new instance has (a user's range edit
// widened it) plays that value on, and the host, told the value as the state was handed over
// (its proportion of the instance's range then), is told its proportion of the stored range once
// the state has loaded: kept, the old proportion would show another value, and a host sending it
// back would move the value there.
TEST_F (Vst3Deliverable, AValueStoredOverAWiderRangeIsReadAsItPlays)
{
    const auto start = playedAndSaved (*instance);

    auto state = pluginStateInside (start).createCopy();
    auto child = state.getChildWithName ("Morvel").getChildWithName ("FilterRes");
    ASSERT_TRUE (child.isValid());
    child.setProperty ("value", 4.0, nullptr);
    child.setProperty ("UnQ_Prop_CurrentRange_max", 48.0, nullptr);
    child.setProperty ("UnQ_Prop_MaxRange_max", 48.0, nullptr);

    const auto handed = withPluginState (start, state);
    ASSERT_GT (handed.getSize(), 0u);

    auto* resonance = hostParameterNamed (*instance, "Filter Res");
    ASSERT_NE (resonance, nullptr);

    ASSERT_TRUE (setStateFromWorkerThread (*instance, handed));
    playFor (*instance, 1000);
    EXPECT_NEAR (resonance->getText (resonance->getValue(), 20).getFloatValue(), 4.0f, 1.0e-3f) << "what a host reads once loaded";

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    EXPECT_EQ (storedSynthValue (saved, "FilterRes"), 4.0) << "what plays and a save writes";

    // The host sends its value back (a host that plays its parameters' values as automation).
    resonance->setValue (resonance->getValue());
    playFor (*instance, 300);
    instance->getStateInformation (saved);
    EXPECT_NEAR (storedSynthValue (saved, "FilterRes"), 4.0, 1.0e-3) << "what plays once the host sent its value back";

    instance->releaseResources();
}

// A project whose sustain was stored over another range (0..200) than the 0..100 % a load repairs
// it to plays, shows and saves the value it stored (the proportion of the stored range showed and
// saved 35 % for the 70 % it played, which a reopened project then played); one stored in dB plays,
// shows and saves the percentage of the level it played (its dB number taken as a percentage was
// 0 %): handed over from a host's thread, read at once and once loaded, saved, reopened in a new
// instance and saved again byte for byte.
TEST_F (Vst3Deliverable, ASustainStoredOverAnotherRangeSavesAndReloadsTheValueItPlayed)
{
    const auto start = playedAndSaved (*instance);

    const struct { const char* what; const char* units; double low, high, stored, expected; } cases[] = {
        { "70 over 0..200", "%",  0.0,    200.0, 70.0, 70.0 },
        { "-6 dB",          "dB", -100.0, 0.0,   -6.0, (double) (100.0f * std::pow (10.0f, -6.0f * 0.05f)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The synthesiser's "Sustain" and its gain envelope's own, as an older version stored them.
        auto state = pluginStateInside (start).createCopy();
        const auto morvel = state.getChildWithName ("Morvel");

        for (auto child : { morvel.getChildWithName ("Sustain"), morvel.getChildWithName ("mod1").getChildWithName ("Sustain") })
        {
            ASSERT_TRUE (child.isValid());
            child.setProperty ("units", c.units, nullptr);
            child.setProperty ("value", c.stored, nullptr);
            child.setProperty ("UnQ_Prop_CurrentRange_min", c.low, nullptr);
            child.setProperty ("UnQ_Prop_MaxRange_min", c.low, nullptr);
            child.setProperty ("UnQ_Prop_CurrentRange_max", c.high, nullptr);
            child.setProperty ("UnQ_Prop_MaxRange_max", c.high, nullptr);
        }

        const auto handed = withPluginState (start, state);
        ASSERT_GT (handed.getSize(), 0u);

        const auto hostReads = [] (juce::AudioPluginInstance& p)
        {
            auto* sustain = hostParameterNamed (p, "Sustain");
            return sustain != nullptr ? sustain->getText (sustain->getValue(), 20).getFloatValue() : -1.0f;
        };

        ASSERT_TRUE (setStateFromWorkerThread (*instance, handed));

        EXPECT_NEAR (hostReads (*instance), c.expected, 0.01f) << "what a host reads at once";

        playFor (*instance, 1000);
        EXPECT_NEAR (hostReads (*instance), c.expected, 0.01f) << "what a host reads once loaded";

        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        EXPECT_EQ (storedSynthValue (saved, "Sustain"), c.expected) << "what a save writes";

        juce::String error;
        auto reopened = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (reopened, nullptr) << error;
        reopened->prepareToPlay (48000.0, 512);
        ASSERT_TRUE (setStateFromWorkerThread (*reopened, saved));
        EXPECT_NEAR (hostReads (*reopened), c.expected, 0.01f) << "what a host reads at once after the reload";
        playFor (*reopened, 1000);

        juce::MemoryBlock again;
        reopened->getStateInformation (again);
        EXPECT_EQ (pluginStateInside (again).toXmlString(), pluginStateInside (saved).toXmlString());
        EXPECT_TRUE (again == saved);

        reopened->releaseResources();
    }

    instance->releaseResources();
}
