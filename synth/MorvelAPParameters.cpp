#include "synth/MorvelAP.h"

#include "framework/chain/EffectsHost.h"
#include "framework/modulation/ADSRMod.h"
#include "framework/modulation/WaveGenMod.h"
#include "framework/parameters/HostValueSnapshot.h"
#include "framework/parameters/ParameterNames.h"
#include "framework/parameters/SharedValueRanges.h"
#include "synth/SynthParamRows.h"

#include <vector>

// The synthesiser's fixed parameter table and its built-in modulation sources.

namespace
{
    using SynthParamRows::Skew;
    using SynthParamRows::configure;
    using SynthParamRows::makeParam;
    using SynthParamRows::none;
    using ParamSpec = SynthParamRows::Row;

    /** A parameter that shows another's value object under a name of its own (its label too,
        unless its row gives one).
    */
    MidiParam* makeMirror (const ParamSpec& s, MidiParam* source)
    {
        auto* p = new MidiParam (s.name, source);

        if (s.displayName == nullptr)
            p->setParamName (s.name, false);

        configure (*p, s);
        return p;
    }

    /** An envelope's parameters in table order: attack, decay, sustain, release, three slopes. */
    MidiParam* envelopeParam (AutoMod& source, int k)
    {
        auto& envelope = dynamic_cast<ADSRMod&> (source);
        MidiParam* const inOrder[] = { envelope.attack, envelope.decay, envelope.sustain, envelope.release,
                                       envelope.attackSlope, envelope.decaySlope, envelope.releaseSlope };
        return inOrder[k];
    }

    constexpr auto ms = "ms", pct = "%", dB = "dB";

    // Rows 3..9 and 19..26 (their envelope parameter k = row position in the envelope).
    const ParamSpec gainEnvelopeRows[] = {
        { "Attack", nullptr, 1, 6000, Skew::exponent, 0.3, ms, 50, 0.05f, true },
        { "Decay", nullptr, 1, 6000, Skew::exponent, 0.3, ms, 50, 0.05f, true },
        { "Sustain", nullptr, 0, 100, Skew::linear, 1, pct },
        { "Release", nullptr, 1, 6000, Skew::exponent, 0.3, ms, 300, 0.05f, true },
        { "Attack Slope", nullptr, -100, 100, Skew::linear, 1, pct },
        { "Decay Slope", nullptr, -100, 100, Skew::linear, 1, pct },
        { "Release Slope", nullptr, -100, 100, Skew::linear, 1, pct },
    };

    const ParamSpec filterRows[] = {
        { "Filter Mix", "Mix", 0, 100, Skew::linear, 1, pct, 100, 100 },
        { "Filter Freq", nullptr, 20, 20000, Skew::centre, 600, "Hz", 8000.1f, 0.5f, true, true },
        { "Filter Res", nullptr, 0.001f, 24, Skew::centre, 4, nullptr, 1, 0.5f, true, true },
        { "Filter Drive", nullptr, 0.1f, 10, Skew::centre, 2, nullptr, 1, 1, false, true },
        { "Filter Slope", nullptr, 12, 96, Skew::linear, 1, dB, 24, 24, false, true },
    };

    const ParamSpec filterEnvelopeRows[] = {
        { "Filter Env Attack", "Filter Attack", 1, 6000, Skew::exponent, 0.3, ms, 50, 0.2f, true },
        { "Filter Env Decay", "Filter Decay", 1, 6000, Skew::exponent, 0.3, ms, 50, 0.0f, true },
        { "Filter Env Sustain", "Filter Sustain", 0, 100, Skew::linear, 1, pct, none, 1.0f, true },
        { "Filter Env Release", "Filter Release", 1, 6000, Skew::exponent, 0.3, ms, 300, 0.05f, true },
    };

    const ParamSpec filterEnvelopeSlopeRows[] = {
        { "Filter Attack Slope", nullptr, -100, 100, Skew::linear, 1, pct },
        { "Filter Decay Slope", nullptr, -100, 100, Skew::linear, 1, pct },
        { "Filter Release Slope", nullptr, -100, 100, Skew::linear, 1, pct },
    };

    const ParamSpec pitchBendRow          { "Pitch Bend", nullptr, -1, 1, Skew::linear, 1, nullptr, 0, 0.5f, true };
    const ParamSpec pitchBendAmountRow    { "Pitch Bend Amount", "Bend Amount", 0, 24, Skew::centre, 5, nullptr, 2, 2 };
    const ParamSpec portamentoRow         { "Portamento Speed", "Slide", 1, 500, Skew::exponent, 0.3, nullptr, 500, 0.5f, true };
}

//==============================================================================
void MorvelAP::setDefaultInUnitsOrNormalised (MidiParam& p, float value, bool isNormalised)
{
    // A default in units is placed where the (possibly skewed) range puts that value.
    p.setDefaultValue (isNormalised ? value : p.getCurrentRange().convertTo0to1 (value), true);
}

void MorvelAP::createParameters()
{
    // 0..2: the output strip's volume, the voice gain, the output strip's pan.
    params.add (makeMirror ({ "Volume", nullptr, -100, 6, Skew::centre, -20, dB, 0, 0, false, false, true }, &outNode.volume));
    params.add (makeParam ({ "Voice Gain", nullptr, -120, 0, Skew::centre, MorvelAP::newVoiceGainCentreDb, dB, MorvelVoice::voiceGainRestDb, 0, true }));
    params.add (makeMirror ({ "Pan" }, &outNode.pan));

    const auto filterLFO = getModForParam (AutoMod::lfoType, nullptr);     // takes the list's empty first slot
    const auto gainEnvelope = getModForParam (AutoMod::adsrType, params[voiceGainIndex]);
    gainEnvelope->fixed = true;
    gainEnvelope->name = "GAIN ADSR";

    // 3..9 share the gain envelope's seven parameters.
    for (int k = 0; k < 7; ++k)
        params.add (makeMirror (gainEnvelopeRows[k], envelopeParam (*gainEnvelope, k)));

    // 10..14: the filter. "Filter Freq" starts over the shared spectrum range.
    params.add (makeParam (filterRows[0]));
    {
        auto* freq = new MidiParam (filterRows[1].name, spectrumRange());
        configure (*freq, filterRows[1]);
        params.add (freq);
    }

    for (int k = 2; k < 5; ++k)
        params.add (makeParam (filterRows[k]));

    // 15..16: the filter LFO, linked to "Filter Freq" by half.
    auto& lfo = dynamic_cast<WaveGenMod&> (*filterLFO);
    lfo.fixed = true;
    lfo.addLink (params[filterFreqIndex], 0.5f);
    params.add (makeMirror ({ "Freq", "LFO Freq", none, none, Skew::linear, 1, nullptr, none, none, false, false, false, "Filter LFO Freq" }, lfo.freq));
    params.add (makeMirror ({ "Amp", "LFO %", 0, 100, Skew::linear, 1, pct, none, none, false, false, true, "Filter LFO Amp" }, lfo.amp));

    // The filter envelope: one link to "Filter Freq" (each built-in source drives a parameter once).
    const auto filterEnvelope = getModForParam (AutoMod::adsrType, params[filterFreqIndex]);
    filterEnvelope->fixed = true;
    filterEnvelope->name = "FILTER ADSR";
    builtInSources.set ({ filterLFO, gainEnvelope, filterEnvelope });

    // 17..18: the rest of the filter LFO.
    params.add (makeMirror ({ "Skew", "LFO Warp", none, none, Skew::linear, 1, nullptr, none, 0.5f, true, false, false, "Filter LFO Warp" }, lfo.skew));
    params.add (makeMirror ({ "Phase", "LFO Phase", none, none, Skew::linear, 1, nullptr, none, 0.05f, true, false, false, "Filter LFO Phase" }, lfo.phase));

    // 19..26: the filter envelope's times and sustain, the envelope strength, its slopes.
    for (int k = 0; k < 4; ++k)
        params.add (makeMirror (filterEnvelopeRows[k], envelopeParam (*filterEnvelope, k)));

    params.add (makeParam ({ "Filter Env Str", "Filter Amount", 0, 1, Skew::linear, 1, nullptr, 0.5f, 0.5f, true }));

    for (int k = 0; k < 3; ++k)
        params.add (makeMirror (filterEnvelopeSlopeRows[k], envelopeParam (*filterEnvelope, 4 + k)));

    // 27..28: the detune envelope.
    params.add (makeParam ({ "Detune Env", "Detune Amount", -100, 100, Skew::linear, 1, "cents", none, 0.5f, true }));
    params.add (makeParam ({ "Detune Decay", "Detune Decay", 5, 500, Skew::linear, 1, ms }));

    // 29..55: three oscillators, row by row.
    for (const auto& row : SynthParamRows::oscillatorRows())
        for (int n = 1; n <= SynthParamRows::numOscillators; ++n)
            params.add (SynthParamRows::makeOscillatorParam (row, n));

    for (int n = 0; n < 3; ++n)
    {
        auto* tone = params[firstToneIndex + n];
        tone->setUnitRange (ParameterValueObject::pitchMode, { 0.0f, 24.0f }, 0, 0);
        tone->setPitchQIndex (1);
    }

    // 56..62: unison.
    for (const auto& row : SynthParamRows::unisonRows())
        params.add (makeParam (row));

    // 63..78: the first four macro parameters of every effect slot.
    for (int i = 0; i < numSlots; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            auto* macro = effectsHost->getSlot (i)->getOrCreateParam (j);
            params.add (new MidiParam ("synthFX" + juce::String (i) + juce::String (j), macro));
        }
    }

    linkSlotParameters (false);

    // 79..82.
    params.add (makeParam (pitchBendRow));
    // The mod wheel opens "Filter Freq" towards the top of its range (the voices add it): a value
    // of its own, so that a host keeps the two apart. States saved while it shared the cutoff's
    // value stored that under "ModWheel": a child of another name leaves the wheel at rest.
    params.add (makeParam ({ "Mod Wheel", "Mod Wheel", 0, 1, Skew::linear, 1, nullptr, 0, 0, true, false, true, "ModWheelPosition" }));
    params.add (makeParam (pitchBendAmountRow));
    params[pitchBendAmountIndex]->getValueObject()->setSwitch (true);   // whole semitones
    params.add (makeParam (portamentoRow));

    jassert (params.size() == numParameters);
}

void MorvelAP::linkSlotParameters (bool rename)
{
    for (int i = 0; i < numSlots; ++i)
        linkSlotParameters (i, rename);
}

void MorvelAP::linkSlotParameters (int slotIndex, bool rename)
{
    auto slot = effectsHost->getSlot (slotIndex);
    auto* effect = effectsHost->getEffect (slotIndex);
    const auto effectName = effect != nullptr ? effect->getEffectName() : juce::String ("Effect");

    std::vector<MidiParam*> slotParams;

    for (int j = 0; j < 4; ++j)
        slotParams.push_back (params[firstSlotParamIndex + 4 * slotIndex + j]);

    const HostValueSnapshot before (slotParams);

    for (int j = 0; j < 4; ++j)
    {
        auto* p = slotParams[(size_t) j];
        auto* macro = slot->getOrCreateParam (j);

        if (rename)
            p->shareValueWith (macro, true);

        p->setNameAndID ("synthFX" + juce::String (slotIndex) + " " + juce::String (j));

        const auto macroName = macro->getName (64);
        ParameterNames::setDisplayName (*p, rename ? "(" + effectName + ") " + macroName.substring (0, 10)
                                                   : macroName);
    }

    // Another effect's macros play other values: the host hears them, as a state load of this
    // processor tells it at its end of the values it moved (the slots it restores included).
    if (rename && ! stateLoadPending.load() && ! effectsHost->hasPendingRestore())
        before.tellHostOfChanges();
}

void MorvelAP::linkSlotParametersOf (PluginReferencer& slot)
{
    for (int i = 0; i < numSlots; ++i)
        if (effectsHost->getSlot (i).get() == &slot)
            linkSlotParameters (i, true);
}

void MorvelAP::addParameterGroups()
{
    addParamGroup (3, 9, "Envelope");
    addParamGroup (11, 18, "Filter");
    addParamGroup (19, 26, "Filter Envelope");
    addParamGroup (63, 78, "Effects");
    addParamGroup (56, 62, "Character");
    addParamGroup (27, 28, "Detune");
    addParamGroup (29, 55, "Oscillators");
    addParamGroup (79, 82, "Synth - Advanced");
}

void MorvelAP::createMidiSources()
{
    static const char* const names[] = { "Velocity", "Aftertouch", "MPE X", "MPE Y", "Note", "Release" };

    for (int type = 0; type < 6; ++type)
        modulation.addMidiMod (type, names[type], true);
}

void MorvelAP::ensureGainEnvelopeLink()
{
    const auto gainEnvelope = getGainEnvelope();

    if (gainEnvelope == nullptr)
        return;

    auto* voiceGain = params[voiceGainIndex];
    bool seen = false;

    // Keep the first link to "Voice Gain" and drop repeats (older states stored two).
    gainEnvelope->removeLinksWhere ([&] (const AutoMod::Link& link)
    {
        if (link.target.get() != voiceGain)
            return false;

        const auto repeat = seen;
        seen = true;
        return repeat;
    });

    if (! seen)
        gainEnvelope->addLink (voiceGain, 1.0f);
}
