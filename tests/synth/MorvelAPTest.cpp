#include "effects/processors/reverb/ReverbProcessor.h"
#include "framework/processor/GainProcessor.h"
#include "framework/chain/EffectsHost.h"
#include "framework/modulation/AudioMod.h"
#include "support/AllocationCounter.h"
#include "support/AudioThread.h"
#include "support/InstrumentUnderTest.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace MorvelAPTestFile
{
namespace
{
    /** Prepares the synthesiser and puts a new effect of the type in the slot, its host
        parameters linked to the effect's macros; false when it has not settled.
    */
    bool putEffectInSlot (MorvelAP& synth, int typeId, int slotIndex)
    {
        synth.prepareToPlay (48000.0, 480);
        auto slot = synth.getEffectsHost()->getSlot (slotIndex);
        slot->setPluginDescription (nativeEffectDescription (typeId), true);
        slot->updateEffect();
        return waitUntilInstrumentSettled (synth);
    }

    /** The values a host hears of one parameter, in order. */
    struct HostValues : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override   { values.push_back (v); }
        void parameterGestureChanged (int, bool) override    {}
        std::vector<float> values;
    };

    std::unique_ptr<MorvelAP> makeSynth()
    {
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        synth->loadDefaultPresetOnPrepare = false;
        return synth;
    }
}

TEST (MorvelAP, IsBuiltWithTwelveVoicesFourSlotsAndEightyThreeParameters)
{
    auto synth = makeSynth();

    EXPECT_EQ (synth->getName(), "Morvel");
    EXPECT_EQ (synth->getNumVoices(), 12);
    EXPECT_EQ (synth->getDisplayVoice(), synth->getVoice (0));
    EXPECT_EQ (synth->getParameters().size(), 83);
    EXPECT_EQ (synth->getPolyMode(), 1);
    EXPECT_EQ (synth->defaultPresetName, "Tollrun");

    auto* host = synth->getEffectsHost();
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->getHostName(), "MorvelFXHost");
    EXPECT_EQ (host->getDisplayName(), "Synth Effects");
    EXPECT_EQ (host->getNumSlots(), 4);

    // Every voice keeps modulation states for the processor's sources.
    EXPECT_EQ (synth->modulation.getNumVoices(), 12);
}

TEST (MorvelAP, EveryVoiceSharesTheValueObjectsOfParametersOneToSixtyTwo)
{
    auto synth = makeSynth();

    for (int v = 0; v < synth->getNumVoices(); ++v)
    {
        auto* voice = synth->getVoice (v);
        ASSERT_NE (voice, nullptr);
        EXPECT_EQ (voice->getVoiceIndex(), v);

        for (int j = 0; j < MorvelVoice::numSharedParams; ++j)
            ASSERT_EQ (voice->params[j]->getValueObject(), synth->params[j + 1]->getValueObject()) << v << " " << j;
    }

    // A host change is what every voice reads.
    synth->params[MorvelAP::filterFreqIndex]->setValueNotifyingHost (0.25f);
    EXPECT_FLOAT_EQ (synth->getVoice (11)->params[MorvelAP::filterFreqIndex - 1]->getNormalisedValue(), 0.25f);
}

TEST (MorvelAP, TheDisplayFilterFollowsTheSynthesisersFilterKnobs)
{
    auto synth = makeSynth();
    auto& display = synth->getDisplayFilter();

    for (int k = FlowFilterProcessor::mixIndex; k <= FlowFilterProcessor::slopeIndex; ++k)
        EXPECT_EQ (display.params[k]->getValueObject(), synth->params[9 + k]->getValueObject()) << k;

    EXPECT_EQ (display.mixParam.getValueObject(), synth->params[MorvelAP::filterMixIndex]->getValueObject());

    // Nested processors take the synthesiser as their parent.
    EXPECT_EQ (display.parentProcessor.get(), synth.get());
    EXPECT_EQ (synth->getSpectrumTap().parentProcessor.get(), synth.get());
}

TEST (MorvelAP, AFilterIsLinkedThroughItsParametersOneToFiveAndItsMix)
{
    auto synth = makeSynth();
    ObjectWithParamArray filter;
    MidiParam frameMix ("Mix", juce::NormalisableRange<float> (0.0f, 1.0f));

    synth->linkFilterParameters (filter, &frameMix);

    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ (filter.params[k]->getValueObject(), synth->params[9 + k]->getValueObject()) << k;

    EXPECT_EQ (frameMix.getValueObject(), synth->params[MorvelAP::filterMixIndex]->getValueObject());
}

TEST (MorvelAP, EnableCascades)
{
    auto synth = makeSynth();
    auto& p = synth->params;

    struct Case { int index; float plain; bool normalised; std::vector<int> followers; bool enabled; };

    const Case cases[] = {
        { 10, 0.0f, false, { 11, 12, 13, 14 }, false },
        { 10, 40.0f, false, { 11, 12, 13, 14 }, true },
        { 56, 2.0f, false, { 57, 58, 59, 60, 61, 62 }, true },
        { 56, 1.0f, false, { 57, 58, 59, 60, 61, 62 }, false },
        { 56, 2.0f, false, { 57, 58, 59, 60, 61, 62 }, true },
        { 27, 0.0f, true, { 28 }, false },
        { 27, 0.5f, true, { 28 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " = " + juce::String (c.plain));

        if (c.normalised)
            p[c.index]->setValueNotifyingHost (c.plain);
        else
            p[c.index]->setValueNotifyingHost (p[c.index]->getCurrentRange().convertTo0to1 (c.plain));

        for (auto f : c.followers)
            EXPECT_EQ (p[f]->isTouched(), c.enabled) << f;
    }
}

TEST (MorvelAP, PitchBendAmountSetsTheLegacyBendRangeAndPortamentoTheGlide)
{
    auto synth = makeSynth();
    auto* amount = synth->params[MorvelAP::pitchBendAmountIndex];

    EXPECT_EQ (synth->getLegacyPitchBendRange(), 2);
    EXPECT_FALSE (synth->isMPEMode());

    // The parameter's listener only asks for the range (it never takes the processing lock):
    // the message thread applies it at the parameter's change message.
    amount->setValueNotifyingHost (amount->getCurrentRange().convertTo0to1 (12.0f));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return synth->getLegacyPitchBendRange() == 12; }, 2000));

    // From another thread (host automation) the range follows in the next block, with no
    // message-loop turn.
    synth->prepareToPlay (48000.0, 480);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! synth->isLoading(); }, 10000));

    std::thread automation ([&] { amount->setValueNotifyingHost (amount->getCurrentRange().convertTo0to1 (7.0f)); });
    automation.join();

    runOnAudioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 480);
        juce::MidiBuffer midi;
        buffer.clear();
        const juce::ScopedLock sl (synth->getCallbackLock());
        synth->processBlock (buffer, midi);
    });

    EXPECT_EQ (synth->getLegacyPitchBendRange(), 7);

    auto* slide = synth->params[MorvelAP::portamentoIndex];
    slide->setValueNotifyingHost (slide->getCurrentRange().convertTo0to1 (120.0f));

    for (int v = 0; v < synth->getNumVoices(); ++v)
        EXPECT_NEAR (synth->getVoice (v)->getGlideRate(), 120.0f, 0.01f) << v;
}

TEST (MorvelAP, SlotMacrosAreRenamedAfterTheirEffect)
{
    auto synth = makeSynth();
    auto* host = synth->getEffectsHost();

    host->sendSynchronousChangeMessage();
    runMessageLoopFor (50);

    const auto slotMacro = host->getSlot (2)->getOrCreateParam (1);
    auto* mirror = synth->params[MorvelAP::firstSlotParamIndex + 4 * 2 + 1];

    EXPECT_EQ (mirror->getValueObject(), slotMacro->getValueObject());
    EXPECT_TRUE (mirror->getName (64).startsWith ("(Effect) ")) << mirror->getName (64);
    EXPECT_EQ (mirror->identifier.toString(), "synthFX21");
}

// A host may save between a slot's change of effect and the message loop's next turn, which
// links the slot's host parameters to the new effect's macros (a state restored from the host's
// thread, a busy machine): the save writes what the slot's macros hold, never what they held.
TEST (MorvelAP, SlotHostParametersSaveTheMacrosOfTheEffectTheSlotHolds)
{
    auto synth = makeSynth();
    auto* host = synth->getEffectsHost();
    auto slot = host->getSlot (3);

    slot->setPluginDescription (nativeEffectDescription (ReverbProcessor::typeId), true);
    slot->updateEffect();   // what the slot's own change message runs; no relink has run yet
    ASSERT_NE (host->getEffect (3)->getNativeProcessor(), nullptr);

    const auto saved = synth->createStateTree (false);

    for (int j = 0; j < 4; ++j)
    {
        juce::ValueTree expected ("expected");
        slot->getOrCreateParam (j)->saveState (expected);
        ASSERT_EQ (expected.getNumChildren(), 1);

        const auto child = saved.getChildWithName ("synthFX3" + juce::String (j));
        ASSERT_TRUE (child.isValid()) << j;
        const auto macro = expected.getChild (0);
        EXPECT_EQ (child.getNumProperties(), macro.getNumProperties()) << j;

        for (int k = 0; k < macro.getNumProperties(); ++k)
        {
            const auto name = macro.getPropertyName (k);
            EXPECT_EQ (child[name].toString(), macro[name].toString()) << j << " " << name.toString();
        }
    }
}

// A host's automation of a slot's parameters reaches the effect the slot has just built, before
// the message loop has come round to the slot's change message (a busy machine builds a restored
// chain's effects one after another for seconds): in the block that carries it, and in a save.
TEST (MorvelAP, SlotHostParametersDriveTheEffectAsSoonAsTheSlotHoldsIt)
{
    auto synth = makeSynth();
    synth->prepareToPlay (48000.0, 480);
    auto* host = synth->getEffectsHost();
    auto slot = host->getSlot (3);

    slot->setPluginDescription (nativeEffectDescription (ReverbProcessor::typeId), true);
    slot->updateEffect();   // what the slot's own change message runs; the message loop stays still
    auto* reverb = host->getEffect (3)->getNativeProcessor();
    ASSERT_NE (reverb, nullptr);

    for (int j = 0; j < 4; ++j)
    {
        auto* automated = synth->params[MorvelAP::firstSlotParamIndex + 4 * 3 + j];
        const auto macroValue = slot->getOrCreateParam (j)->getValueObject();
        MidiParam* target = nullptr;

        for (auto* p : reverb->params)
            if (p->getValueObject() == macroValue)
                target = p;

        ASSERT_NE (target, nullptr) << j;
        const auto before = target->getValue();
        const auto wanted = before < 0.5f ? 0.9f : 0.1f;

        // As a host's parameter change reaches the plug-in: set on the audio thread with its block.
        runOnAudioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, 480);
            juce::MidiBuffer midi;
            buffer.clear();
            const juce::ScopedLock sl (synth->getCallbackLock());
            automated->setValue (wanted);
            synth->processBlock (buffer, midi);
        });

        EXPECT_NE (target->getValue(), before) << target->getParamName();
        EXPECT_NEAR (target->getValue(), automated->getValue(), 1.0e-6f) << target->getParamName();

        // The save writes the value the effect plays, for the effect and for the host parameter.
        const auto saved = synth->createStateTree (false);
        juce::ValueTree expected ("expected");
        target->saveState (expected);
        const auto effectState = saved.getChildWithName ("effectsChain").getChildWithName ("effect3")
                                      .getChildWithName (reverb->getStateTreeType());
        EXPECT_EQ (effectState.getChildWithName (target->getChildName())["value"].toString(),
                   expected.getChild (0)["value"].toString()) << target->getParamName();
        EXPECT_EQ (saved.getChildWithName (automated->getChildName())["value"].toString(),
                   expected.getChild (0)["value"].toString()) << target->getParamName();
    }

    synth->releaseResources();
}

TEST (MorvelAP, AudioFollowersOfAnOscillatorOrderTheOscillators)
{
    auto synth = makeSynth();

    auto source = synth->createMod (AutoMod::audioFollowerType);
    auto* follower = dynamic_cast<AudioMod*> (source.get());
    ASSERT_NE (follower, nullptr);
    std::vector<AudioMod::SourceEntry> entries (5);
    entries[2].isVoiceSource = entries[3].isVoiceSource = entries[4].isVoiceSource = true;
    follower->setAudioSources (entries);
    follower->setSourceIndex (3);                      // "Osc 2"
    follower->addLink (synth->params[29], 0.5f);        // "V1 Volume"

    synth->updateAudioTaps();

    // Oscillator 1 (index 0), which oscillator 2 drives, is rendered after it; oscillator 3
    // does not depend on it.
    const auto& routing = synth->getOscillatorRouting();
    ASSERT_EQ (routing.getNumLayers(), 2);
    ASSERT_EQ (routing.getLayer (0).size(), 2u);
    EXPECT_EQ (routing.getLayer (0)[0], 1);
    EXPECT_EQ (routing.getLayer (0)[1], 2);
    ASSERT_EQ (routing.getLayer (1).size(), 1u);
    EXPECT_EQ (routing.getLayer (1)[0], 0);

    follower->setLinkScalar (0, 0.0f);
    synth->updateAudioTaps();
    EXPECT_EQ (synth->getOscillatorRouting().getNumLayers(), 1);
}

TEST (MorvelAP, BlocksRenderOnTheAudioThreadWithoutAllocating)
{
    auto synth = makeSynth();
    synth->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    std::size_t allocations = 0;
    float largest = 1.0f, mean = 1.0f;

    std::thread audio ([&]
    {
        const auto block = [&] (int i)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 512);

            midi.clear();

            if (i % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + (i % 12), 0.8f), 10);
            else if (i % 4 == 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + ((i - 2) % 12)), 10);

            midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 20);
            synth->processBlock (buffer, midi);
        };

        for (int i = 0; i < 24; ++i)
            block (i);

        AllocationCounter counter;

        for (int i = 0; i < 48; ++i)
            block (i);

        allocations = counter.count();
        largest = buffer.getMagnitude (0, 512);
        mean = 0.0f;

        for (int i = 0; i < 512; ++i)
            mean += buffer.getSample (0, i) / 512.0f;
    });

    audio.join();

    if (AllocationCounter::isCounting())
        EXPECT_EQ (allocations, 0u);

    // The synthesiser replaces its input (a constant 0.5) with its voices, which hold no DC.
    EXPECT_TRUE (std::isfinite (largest));
    EXPECT_LT (std::abs (mean), 0.05f);
}

TEST (MorvelAP, PolyModeChangeKeepsTheVoicesAndTheirState)
{
    auto synth = makeSynth();
    synth->setPolyMode (0);

    EXPECT_EQ (synth->getPolyMode(), 0);
    EXPECT_EQ (synth->getNumVoices(), 12);
    EXPECT_TRUE (synth->getVoiceTree().isValid());
}

TEST (MorvelAP, DescribesItselfAsANativeInstrument)
{
    auto synth = makeSynth();
    juce::PluginDescription d;
    synth->fillInPluginDescription (d);

    EXPECT_EQ (d.name, "Morvel");
    EXPECT_EQ (d.pluginFormatName, "custom");
    EXPECT_EQ (d.category, "Native");
    EXPECT_EQ (d.version, "9.37");
    EXPECT_EQ (d.uniqueId, 34);

    const auto sources = synth->getAudioSources();
    ASSERT_EQ (sources.size(), 5);
    EXPECT_EQ (sources[2].id, "osc1");
    EXPECT_TRUE (sources[4].internal);
    EXPECT_FALSE (sources[1].internal);
}

// An effect preset loaded into a slot from the rack moves the slot's macros, and with them the
// synthesiser's slot parameters that share their values: the host hears each new value once the
// load has ended. Told nothing, it would show, save and send back the values it last knew.
TEST (MorvelAP, AnEffectPresetLoadedIntoASlotIsToldToTheHost)
{
    auto synth = makeSynth();
    ASSERT_TRUE (putEffectInSlot (*synth, ReverbProcessor::typeId, 3));
    auto* reverb = synth->getEffectsHost()->getEffect (3)->getNativeProcessor();
    ASSERT_NE (reverb, nullptr);

    auto* hostParameter = synth->params[MorvelAP::firstSlotParamIndex + 4 * 3];
    MidiParam* macro = nullptr;

    for (auto* p : reverb->params)
        if (p->getValueObject() == hostParameter->getValueObject())
            macro = p;

    ASSERT_NE (macro, nullptr);

    macro->setNormalisedValue (0.2f, false, 0.0f);
    reverb->metaTree.setProperty ("name", "Told Host", nullptr);
    const auto file = reverb->savePreset();
    ASSERT_TRUE (file.existsAsFile());
    macro->setNormalisedValue (0.8f, false, 0.0f);
    runMessageLoopFor (100);   // what the host hears of the edit above comes before the load

    HostValues told;
    hostParameter->addListener (&told);
    reverb->loadPresetByName ("Told Host", true);
    EXPECT_TRUE (waitUntilInstrumentSettled (*synth));
    const auto heard = runMessageLoopUntil ([&] { return ! told.values.empty(); }, 10000);
    hostParameter->removeListener (&told);
    file.deleteFile();

    EXPECT_NEAR (hostParameter->getValue(), 0.2f, 1.0e-6f) << "the preset's value plays";
    ASSERT_TRUE (heard) << "the host was told nothing";
    EXPECT_EQ (told.values.back(), hostParameter->getValue());
}

// A new effect chosen for a slot brings its own macros, which the synthesiser's slot parameters now
// share: the host hears the values they play once the slot has linked them.
TEST (MorvelAP, ANewEffectInASlotIsToldToTheHost)
{
    auto synth = makeSynth();
    ASSERT_TRUE (putEffectInSlot (*synth, ReverbProcessor::typeId, 3));
    auto* host = synth->getEffectsHost();
    auto slot = host->getSlot (3);

    auto* hostParameter = synth->params[MorvelAP::firstSlotParamIndex + 4 * 3];
    hostParameter->setValueNotifyingHost (hostParameter->getValue() < 0.5f ? 0.93f : 0.07f);
    const auto before = hostParameter->getValue();
    runMessageLoopFor (100);

    HostValues told;
    hostParameter->addListener (&told);
    slot->setPluginDescription (nativeEffectDescription (GainProcessor::typeId), true);
    slot->updateEffect();
    EXPECT_TRUE (waitUntilInstrumentSettled (*synth));
    const auto heard = runMessageLoopUntil ([&] { return ! told.values.empty() && told.values.back() == hostParameter->getValue(); }, 10000);
    hostParameter->removeListener (&told);

    ASSERT_NE (hostParameter->getValue(), before) << "the new effect's macro plays";
    EXPECT_TRUE (heard) << "the host heard " << told.values.size() << " values";
}

} // namespace MorvelAPTestFile
