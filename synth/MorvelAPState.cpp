#include "synth/MorvelAP.h"

#include "framework/chain/EffectsHost.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/chain/PluginReferencer.h"
#include "framework/modulation/SustainPercent.h"
#include "framework/parameters/ParameterExactValues.h"
#include "framework/parameters/ParameterRestingValue.h"
#include "framework/processor/CurrentProcessorScope.h"
#include "dsp/WavetableManager.h"

#include <cmath>

// The synthesiser's part of the state tree: its chain, "poly", "voiceGainCentre", "voiceTree",
// and the repairs and migrations of states that older versions wrote.

namespace
{
    const juce::Identifier voiceGainCentreProperty { "voiceGainCentre" };
}

void MorvelAP::saveExtraState (juce::ValueTree tree)
{
    if (effectsHost != nullptr)
        effectsHost->saveState (tree);

    saveSlotParametersAsTheirMacros (tree);

    tree.setProperty ("poly", polyMode.load(), nullptr);
    tree.setProperty (voiceGainCentreProperty, voiceGainCentre.load(), nullptr);

    auto child = tree.getOrCreateChildWithName ("voiceTree", nullptr);

    if (auto* voice = getVoice (0))
        voice->saveOscillatorState (child);

    setVoiceTree (child.createCopy());
}

void MorvelAP::saveSlotParametersAsTheirMacros (juce::ValueTree tree)
{
    if (effectsHost == nullptr)
        return;

    // A save between a slot's change of effect and the message thread's relink (a state restored
    // from the host's thread, a busy machine) would otherwise write the parameters of what the
    // slot held before, such as an empty slot's, while the slot's effect is saved beside them.
    for (int i = 0; i < numSlots; ++i)
    {
        const auto slot = effectsHost->getSlot (i);

        if (slot == nullptr)
            continue;

        for (int j = 0; j < 4; ++j)
        {
            auto* p = params[firstSlotParamIndex + 4 * i + j];
            auto* macro = slot->params[j];   // made with the slot: a save creates nothing
            auto child = tree.getChildWithName (p->getChildName());

            if (macro == nullptr || ! child.isValid() || p->getValueObject() == macro->getValueObject())
                continue;

            juce::ValueTree macroTree ("macro");
            macro->saveState (macroTree);

            if (const auto saved = macroTree.getChild (0); saved.isValid())
                child.copyPropertiesFrom (saved, nullptr);
        }
    }
}

void MorvelAP::loadExtraState (juce::ValueTree tree)
{
    const ScopedCurrentProcessor current (this);

    if (effectsHost != nullptr)
        effectsHost->restoreState (tree);

    polyMode = tree.hasProperty ("poly") ? ((bool) tree["poly"] ? 1 : 0) : 1;

    const auto child = tree.getChildWithName ("voiceTree");
    setVoiceTree (child.isValid() ? child.createCopy() : juce::ValueTree());

    // Built when the state was handed over; a state applied by another way has them built here,
    // before the voices take the new shapes.
    buildWavetables (getVoiceTree());

    // The frame has restored the modulation list: the built-in sources keep their positions.
    builtInSources.set ({ modulation.getMod (0), modulation.getMod (1), modulation.getMod (2) });

    prepareVoices();
    repairLoadedParameters();
    centreVoiceGain (voiceGainCentreOf (tree));

    // The base value of "Voice Gain" went unheard in the versions before its curve's centre was
    // saved: an older state's comes in at the rest value, so that the state plays as it did.
    if (! tree.hasProperty (voiceGainCentreProperty))
        params[voiceGainIndex]->setPlainValue (MorvelVoice::voiceGainRestDb);
    ensureGainEnvelopeLink();
    migrateLegacyPitch (tree);

    setMPEMode (mpeMode);
    sendChangeMessage();
}

void MorvelAP::prepareForState (const juce::ValueTree& state)
{
    // Before any of the state's values: a slot's parameters stand for its new effect only once
    // the message thread has built it.
    holdSlotParametersFor (state);

    // The state's values are applied next, on this thread, through the curve they were saved
    // with: a host reads them as the saving instance had them.
    centreVoiceGain (voiceGainCentreOf (state));

    // The voices go on playing their tables while the new shapes' tables are built.
    buildWavetables (state.getChildWithName ("voiceTree"));
}

void MorvelAP::repairHandedValues (const juce::ValueTree& state)
{
    // A sustain kept in dB was applied as its dB number taken as a percentage: the level it
    // plays once loaded, now.
    for (const auto index : { sustainIndex, filterEnvSustainIndex })
        SustainPercent::applyStoredLevel (*params[index], state.getChildWithName (params[index]->getChildName()));
}

void MorvelAP::holdSlotParametersFor (const juce::ValueTree& state)
{
    const auto chain = state.getChildWithName ("effectsChain");

    if (effectsHost == nullptr || ! chain.isValid())
        return;

    auto& known = effectsHost->getServices()->getKnownPluginList();
    const auto count = (int) chain.getProperty ("numOfEffects", 1);

    for (int i = 0; i < numSlots && i < count; ++i)
    {
        const auto name = chain.getChildWithName ("effect" + juce::String (i))["pluginName"].toString();
        const auto found = name.isNotEmpty() ? NativeEffectList::findTypeForIdentifierString (known, name) : nullptr;

        if (found == nullptr || found->uniqueId == 0)
            continue;

        heldSlotEffects[(size_t) i] = found->uniqueId;

        for (int j = 0; j < 4; ++j)
            params[firstSlotParamIndex + 4 * i + j]->holdHostValue();
    }
}

void MorvelAP::releaseSettledSlotParameters()
{
    if (effectsHost == nullptr)
        return;

    for (int i = 0; i < numSlots; ++i)
    {
        const auto held = heldSlotEffects[(size_t) i].load();

        if (held == 0)
            continue;

        auto slot = effectsHost->getSlot (i);
        auto* effect = effectsHost->getEffect (i);

        if (slot == nullptr || effect == nullptr)
            continue;

        // The effect the state chose is the one the parameters now stand for; or the slot was
        // given something else (or nothing) after the state had been applied.
        const auto wanted = slot->getPluginDescription().uniqueId;
        const auto holds = effect->hasInstance() ? effect->getLoadedUniqueId() : 0;
        const auto linked = wanted == held && holds == held;
        const auto settledElsewhere = wanted != held && holds == wanted && ! stateLoadPending.load()
                                        && ! effectsHost->hasPendingRestore();

        // ... and the host parameters already share their macros' values (linkSlotParameters).
        auto shared = true;

        for (int j = 0; j < 4; ++j)
            shared = shared && params[firstSlotParamIndex + 4 * i + j]->getValueObject() == slot->getOrCreateParam (j)->getValueObject();

        if (! shared || (! linked && ! settledElsewhere))
            continue;

        heldSlotEffects[(size_t) i] = 0;

        for (int j = 0; j < 4; ++j)
            if (auto* p = params[firstSlotParamIndex + 4 * i + j]; p->releaseHostValue())
                p->sendValueChangedMessageToListeners (p->getValue());
    }
}

void MorvelAP::buildWavetables (const juce::ValueTree& incomingVoiceTree)
{
    juce::Array<int> waveTypes;

    for (int i = 0; i < getNumVoices(); ++i)
        if (auto* voice = getVoice (i))
            for (int k = 0; k < MorvelVoice::numOscillators; ++k)
                if (auto oscillator = voice->getOscillator (k))
                    waveTypes.addIfNotAlreadyThere (oscillator->getWaveType());

    // The shapes a voice tree gives the oscillators (a child without one gives type 0).
    for (int k = 0; k < MorvelVoice::numOscillators; ++k)
        if (const auto child = incomingVoiceTree.getChildWithName ("waveType" + juce::String (k)); child.isValid())
            waveTypes.addIfNotAlreadyThere (juce::jlimit (0, WaveGenerator::numWaveTypes - 1, (int) child.getProperty ("waveType", 0)));

    const auto wavetables = WavetableManager::getInstance();
    wavetables->buildTablesNow (waveTypes);
    wavetables->buildRequestedTablesNow();
}

/** Ranges and units that older versions stored wrongly. Values are the user's: a value the tree
    did not hold has already been given its default by the frame, and a stored one stays.
*/
void MorvelAP::repairLoadedParameters()
{
    // The sustain and the release keep the level and the time they play: a value left with its
    // proportion of an older range (or its dB number taken as a percentage) would play one value,
    // show and save another, and fall back to that when a link to it goes.
    SustainPercent::keepPlayedLevel (*params[sustainIndex]);

    ParameterExactValues::setRangeKeepingPlayedValue (*params[releaseIndex], 5.0f, 5000.0f);

    auto* slope = params[filterSlopeIndex];
    slope->setRange (12.0f, 96.0f);
    slope->setUnits ("dB/Oct");
    setDefaultInUnitsOrNormalised (*slope, 24.0f, false);

    for (int n = 0; n < 3; ++n)
        params[firstToneIndex + n]->setPitchQIndex (1);

    // Whole semitones: a new synthesiser's bend range was set before it became a switch and kept
    // a step below the 2 a save writes (the voices round it, so it always sounded as 2). Its
    // proportion already stands for the whole number; only the plain value moves onto it.
    auto& bend = *params[pitchBendAmountIndex]->getValueObject();

    if (const auto whole = ParameterRestingValue::played (bend); whole != bend.getPlainValue())
    {
        bend.storeUnmodulatedValue (bend.getNormalisedValue(), whole);
        bend.setPlainValue (whole, true);
    }
}

double MorvelAP::voiceGainCentreOf (const juce::ValueTree& state)
{
    const auto centre = (double) state.getProperty (voiceGainCentreProperty, legacyVoiceGainCentreDb);
    return std::isfinite (centre) && centre > -120.0 && centre < 0.0 ? centre : legacyVoiceGainCentreDb;
}

/** The centre moves the velocity curve the voices read through "Voice Gain" (a new processor
    centres it at -24 dB, a state keeps its own). The skew changes where the knob shows a gain,
    never the gain itself.
*/
void MorvelAP::centreVoiceGain (double centreDb)
{
    if (voiceGainCentre.exchange (centreDb) == centreDb)
        return;

    auto* gain = params[voiceGainIndex];
    const auto plainGain = gain->getPlainValue();
    gain->setSkewForCentre (centreDb);
    gain->setPlainValue (plainGain);
}

/** States of older versions keep each oscillator's pitch as one number of semitones in
    "V1 Pitch".."V3 Pitch"; it becomes octave, semitone and cents.
*/
void MorvelAP::migrateLegacyPitch (const juce::ValueTree& tree)
{
    for (int n = 1; n <= 3; ++n)
    {
        const juce::Identifier property ("V" + juce::String (n) + " Pitch");

        if (! tree.hasProperty (property))
            continue;

        const auto w = (double) tree[property];

        if (! std::isfinite (w))
            continue;

        const auto octave = (int) (w / 12.0);
        const auto semi = (int) (w - 12.0 * octave);
        const auto fine = (int) std::lround ((w - 12.0 * octave - semi) * 100.0);

        params[firstOctaveIndex + n - 1]->setPlainValue ((float) octave);
        params[firstSemiIndex + n - 1]->setPlainValue ((float) semi);
        params[firstFineIndex + n - 1]->setPlainValue ((float) fine);
    }
}
