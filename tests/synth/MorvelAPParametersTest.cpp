/*
 * Checks the instrument's parameter list against a table of expected rows, then the links behind
 * it: which parameters share a value object with the envelopes, the LFO, the output strip or the
 * slot macros, and which modulation sources drive which parameter. Each test builds its own
 * MorvelAP, with no audio prepared or played. Positions in params are the common key of the table,
 * the pairs and the named index constants, so moving a parameter means changing them together. The
 * last test compares a lone voice's list with the instrument's, one position apart.
 */
#include "framework/chain/EffectsHost.h"
#include "framework/modulation/ADSRMod.h"
#include "framework/modulation/WaveGenMod.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    // Marks a table cell that is not checked. NaN is unequal even to itself, so the mark has to be
    // looked for with std::isnan, never with ==.
    constexpr float any = std::numeric_limits<float>::quiet_NaN();

    /** One expected row: host name, identifier, range, units, initial plain value, default
        (normalised, or in units when inUnits), audio rate, group.
    */
    struct Row
    {
        // Position in the instrument's params, not in this table: index 25 has no row, so the row
        // for 26 is the 26th entry.
        int index;
        const char* name;
        const char* id;
        // Compared with the maximum range, in plain units. The two go together: any in min leaves
        // max unchecked as well.
        float min, max;
        // UTF-8 text; nullptr skips the check, while an empty text is compared like any other.
        const char* units;
        float initial, def;
        bool inUnits, audioRate;
        const char* group;
    };

    // The slot macros are represented by their first and last: 63 + 4 * 3 + 3 = 78, hence
    // synthFX33 for slot 3, macro 3.
    const Row rows[] = {
        { 0, "Volume", "Volume", -100, 6, "dB", 0, 0, true, true, "" },   // the strip's volume is audio-rate
        { 1, "Voice Gain", "VoiceGain", -120, 0, "dB", -80, 0, false, false, "" },
        { 2, "Pan", "Pan", any, any, nullptr, any, any, false, false, "" },
        { 3, "Attack", "Attack", 1, 6000, "ms", 50, 0.05f, false, false, "Envelope" },
        { 4, "Decay", "Decay", 1, 6000, "ms", 50, 0.05f, false, false, "Envelope" },
        { 5, "Sustain", "Sustain", 0, 100, "%", any, any, false, false, "Envelope" },
        { 6, "Release", "Release", 5, 5000, "ms", 300, 0.05f, false, false, "Envelope" },
        { 7, "Attack Slope", "AttackSlope", -100, 100, "%", any, any, false, false, "Envelope" },
        { 8, "Decay Slope", "DecaySlope", -100, 100, "%", any, any, false, false, "Envelope" },
        { 9, "Release Slope", "ReleaseSlope", -100, 100, "%", any, any, false, false, "Envelope" },
        { 10, "Filter Mix", "FilterMix", 0, 100, "%", 100, 100, true, false, "" },
        { 11, "Filter Freq", "FilterFreq", 20, 20000, "Hz", any, 0.5f, false, true, "Filter" },
        { 12, "Filter Res", "FilterRes", 0.001f, 24, "", 1, 0.5f, false, true, "Filter" },
        { 13, "Filter Drive", "FilterDrive", 0.1f, 10, "", 1, 1, true, true, "Filter" },
        { 14, "Filter Slope", "FilterSlope", 12, 96, "dB/Oct", 24, 24, true, true, "Filter" },
        { 15, "Freq", "FilterLFOFreq", any, any, "Hz", any, any, false, false, "Filter" },
        { 16, "Amp", "FilterLFOAmp", 0, 100, "%", any, any, false, false, "Filter" },
        { 17, "Skew", "FilterLFOWarp", any, any, "%", any, 0.5f, false, false, "Filter" },
        { 18, "Phase", "FilterLFOPhase", any, any, nullptr, any, 0.05f, false, false, "Filter" },
        { 19, "Filter Env Attack", "FilterEnvAttack", 1, 6000, "ms", 50, 0.2f, false, false, "Filter Envelope" },
        { 20, "Filter Env Decay", "FilterEnvDecay", 1, 6000, "ms", 50, 0.0f, false, false, "Filter Envelope" },
        { 21, "Filter Env Sustain", "FilterEnvSustain", 0, 100, "%", any, 1.0f, false, false, "Filter Envelope" },
        { 22, "Filter Env Release", "FilterEnvRelease", 1, 6000, "ms", 300, 0.05f, false, false, "Filter Envelope" },
        { 23, "Filter Env Str", "FilterEnvStr", 0, 1, "", 0.5f, 0.5f, false, false, "Filter Envelope" },
        { 24, "Filter Attack Slope", "FilterAttackSlope", -100, 100, "%", any, any, false, false, "Filter Envelope" },
        { 26, "Filter Release Slope", "FilterReleaseSlope", -100, 100, "%", any, any, false, false, "Filter Envelope" },
        { 27, "Detune Env", "DetuneEnv", -100, 100, "cents", any, 0.5f, false, false, "Detune" },
        { 28, "Detune Decay", "DetuneDecay", 5, 500, "ms", any, any, false, false, "Detune" },
        { 29, "V1 Volume", "V1Volume", -100, 0, "dB", 0, 1, false, true, "Oscillators" },
        { 31, "V3 Volume", "V3Volume", -100, 0, "dB", 0, 1, false, true, "Oscillators" },
        { 33, "V2 Pan", "V2Pan", -100, 100, "%", 0, 0.5f, false, true, "Oscillators" },
        { 35, "V1 Octave", "V1Octave", -4, 4, "", 0, 0.5f, false, true, "Oscillators" },
        { 40, "V3 Semi", "V3Semi", -12, 12, "", 0, 0.5f, false, true, "Oscillators" },
        { 41, "V1 Fine", "V1Fine", -100, 100, "", 0, 0.5f, false, true, "Oscillators" },
        { 44, "V1 Tone", "V1Tone", 0, 24, "", 0, 0, false, false, "Oscillators" },
        { 48, "V2 Skew", "V2Skew", -100, 100, "%", 0, 0.5f, false, false, "Oscillators" },
        { 52, "V3 Phase", "V3Phase", -180, 180, "\xc2\xb0", 0, 0.5f, false, false, "Oscillators" },
        { 53, "V1 Overtones", "V1Overtones", 0, 100, "%", any, 0.5f, false, false, "Oscillators" },
        { 55, "V3 Overtones", "V3Overtones", 0, 100, "%", any, 0.5f, false, false, "Oscillators" },
        { 56, "Unison Stack", "UnisonStack", 1, 9, "", 1, 3, true, false, "Character" },
        { 57, "Unison Detune", "UnisonDetune", 0, 100, "cents", 10, 10, true, true, "Character" },
        { 58, "Unison Spread", "UnisonSpread", 0, 100, "%", 100, 100, true, true, "Character" },
        { 59, "Unison Gravity", "UnisonGravity", 0, 100, "", 0, 0, true, true, "Character" },
        { 60, "Unison Focus", "UnisonFocus", 0, 100, "%", 85, 85, true, false, "Character" },
        { 61, "Unison Drift", "UnisonDrift", 0, 100, "%", 10, 10, true, false, "Character" },
        { 62, "Unison Clarity", "UnisonClarity", 0, 100, "%", 50, 50, true, true, "Character" },
        { 63, "(slot macro)", "synthFX00", any, any, nullptr, any, any, false, false, "Effects" },
        { 78, "(slot macro)", "synthFX33", any, any, nullptr, any, any, false, false, "Effects" },
        { 79, "Pitch Bend", "PitchBend", -1, 1, "", 0, 0.5f, false, false, "Synth - Advanced" },
        { 80, "Mod Wheel", "ModWheelPosition", 0, 1, "", 0, 0, false, false, "Synth - Advanced" },
        { 81, "Pitch Bend Amount", "PitchBendAmount", 0, 24, "", 2, 2, true, false, "Synth - Advanced" },
        { 82, "Portamento Speed", "PortamentoSpeed", 1, 500, "", 500, 0.5f, false, false, "Synth - Advanced" },
    };

    // Allows 0.001 for expected values up to 1 in size and a thousandth of the value beyond that:
    // 0.001 around 0.5, but 20 around 20000. A NaN on either side gives false, so callers sort out
    // the unchecked cells first.
    bool near (float expected, float actual)
    {
        return std::abs (expected - actual) <= 1e-3f * juce::jmax (1.0f, std::abs (expected));
    }
}

TEST (MorvelAPParameters, TheTableOfAllEightyThreeParameters)
{
    MorvelAP synth;
    // Stops here on a wrong count, because the rows index straight into params, up to 82.
    ASSERT_EQ (synth.params.size(), MorvelAP::numParameters);

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.index) + " " + r.name);
        auto* p = synth.params[r.index];

        // Indices 63 to 78 take their names from the slots' macros, which the next test compares.
        if (r.index < MorvelAP::firstSlotParamIndex || r.index >= MorvelAP::pitchBendIndex)
            EXPECT_EQ (p->getName (64), r.name);
        EXPECT_EQ (p->identifier.toString(), r.id);
        EXPECT_EQ (synth.getGroupName (r.index), r.group);
        EXPECT_EQ (p->getValueObject()->sampleModEnabled, r.audioRate);

        const auto& range = p->getCurrentRange();
        const auto& limits = p->getMaxRange();

        if (! std::isnan (r.min))
        {
            EXPECT_TRUE (near (r.min, limits.start)) << limits.start;
            EXPECT_TRUE (near (r.max, limits.end)) << limits.end;
        }

        // Goes through CharPointer_UTF8 because the phase row's unit is a two-byte character,
        // which a plain char pointer would not carry over correctly.
        if (r.units != nullptr)
            EXPECT_EQ (p->getUnits(), juce::String (juce::CharPointer_UTF8 (r.units)));

        if (! std::isnan (r.initial))
            EXPECT_TRUE (near (r.initial, p->getPlainValue())) << p->getPlainValue();

        // The default a host sees is the value a new synthesiser starts with (the column keeps
        // the table's former defaults, which a host reset no longer gives).
        juce::ignoreUnused (range);
        EXPECT_NEAR (p->getDefaultValue(), p->getValue(), 1e-4f);
    }
}

TEST (MorvelAPParameters, SlotMirrorsShareAndAreNamedAfterTheSlotsMacros)
{
    MorvelAP synth;

    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            auto* macro = synth.getEffectsHost()->getSlot (i)->getOrCreateParam (j);
            // Four macros to a slot: slot 2, macro 1 is 9 places after the first, 63 + 9 = 72,
            // with the identifier synthFX21.
            auto* mirror = synth.params[MorvelAP::firstSlotParamIndex + 4 * i + j];

            // The same object, not just an equal value: a write through either parameter is seen
            // by the other.
            EXPECT_EQ (mirror->getValueObject(), macro->getValueObject());
            EXPECT_EQ (mirror->getName (64), macro->getName (64));
            EXPECT_EQ (mirror->identifier.toString(), "synthFX" + juce::String (i) + juce::String (j));
        }
    }
}

TEST (MorvelAPParameters, HostIdsAndLearnIdentifiersAreUnique)
{
    MorvelAP synth;
    std::set<juce::String> ids, identifiers, names;

    for (auto* p : synth.params)
    {
        // insert gives false in second when the text was there already, so a duplicate fails and
        // is named in the message.
        EXPECT_TRUE (ids.insert (p->getParameterID()).second) << p->getParameterID();
        EXPECT_TRUE (identifiers.insert (p->identifier.toString()).second) << p->identifier.toString();
        // These are the editor's labels, apart from the host names: parameter 44 is V1 Tone to a
        // host and OSC1 Tone here.
        EXPECT_TRUE (names.insert (p->getParamName()).second) << p->getParamName();
    }

    // The editor labels of the oscillators' tone and overtone controls differ.
    EXPECT_EQ (synth.params[44]->getParamName(), "OSC1 Tone");
    EXPECT_EQ (synth.params[53]->getParamName(), "OSC1 Overtones");
}

TEST (MorvelAPParameters, GroupsCoverTheirRangesAndLeaveTheStripAndMixOut)
{
    MorvelAP synth;
    // The order of the group list, not of the parameters: Detune starts at index 27 yet follows
    // Character, which starts at 56.
    const juce::StringArray names { "Envelope", "Filter", "Filter Envelope", "Effects", "Character",
                                    "Detune", "Oscillators", "Synth - Advanced" };

    ASSERT_EQ (synth.groups.size(), names.size());

    for (int g = 0; g < names.size(); ++g)
        EXPECT_EQ (synth.groups[g].name, names[g]);

    // Volume, Voice Gain, Pan and Filter Mix belong to no group. The mix at 10 lies between
    // Release Slope and Filter Freq, so neither neighbour's group may reach over it.
    for (int i : { 0, 1, 2, 10 })
        EXPECT_EQ (synth.getGroupName (i), "") << i;
}

TEST (MorvelAPParameters, SharedPairsMoveTogether)
{
    MorvelAP synth;
    // A reference cast throws std::bad_cast on another type, so the test fails at once and the
    // members below need no null checks.
    auto& gain = dynamic_cast<ADSRMod&> (*synth.getGainEnvelope());
    auto& filter = dynamic_cast<ADSRMod&> (*synth.getFilterEnvelope());
    auto& lfo = dynamic_cast<WaveGenMod&> (*synth.getFilterLFO());

    // Left, an index into params; right, the parameter on the envelope, LFO or strip that must
    // share its value.
    const std::pair<int, MidiParam*> pairs[] = {
        { 3, gain.attack }, { 4, gain.decay }, { 5, gain.sustain }, { 6, gain.release },
        { 7, gain.attackSlope }, { 8, gain.decaySlope }, { 9, gain.releaseSlope },
        { 19, filter.attack }, { 20, filter.decay }, { 21, filter.sustain }, { 22, filter.release },
        { 24, filter.attackSlope }, { 25, filter.decaySlope }, { 26, filter.releaseSlope },
        { 15, lfo.freq }, { 16, lfo.amp }, { 17, lfo.skew }, { 18, lfo.phase },
        { 0, &synth.outNode.volume }, { 2, &synth.outNode.pan },
    };

    for (auto [index, other] : pairs)
    {
        SCOPED_TRACE (index);
        auto* p = synth.params[index];
        ASSERT_EQ (p->getValueObject(), other->getValueObject());

        // Writes in both directions, with a different value each time, so the second read cannot
        // pass on what the first write left behind.
        p->setNormalisedValue (0.3f, false, 0.0f);
        EXPECT_NEAR (other->getNormalisedValue(), 0.3f, 1e-6f);
        other->setNormalisedValue (0.7f, false, 0.0f);
        EXPECT_NEAR (p->getNormalisedValue(), 0.7f, 1e-6f);
    }
}

TEST (MorvelAPParameters, TheModWheelKeepsAValueApartFromTheCutoff)
{
    // A host sets and reads the two apart: the wheel opens the cutoff in the voices instead.
    MorvelAP synth;
    auto* wheel = synth.params[MorvelAP::modWheelIndex];
    auto* cutoff = synth.params[MorvelAP::filterFreqIndex];
    ASSERT_NE (wheel->getValueObject(), cutoff->getValueObject());

    cutoff->setNormalisedValue (0.3f, false, 0.0f);
    wheel->setNormalisedValue (0.8f, false, 0.0f);
    // The cutoff is read after the wheel has moved: a wheel that wrote through to it would leave
    // 0.8 here instead of 0.3.
    EXPECT_NEAR (cutoff->getNormalisedValue(), 0.3f, 1e-6f);
    EXPECT_NEAR (wheel->getNormalisedValue(), 0.8f, 1e-6f);
}

TEST (MorvelAPParameters, PitchBendAmountIsWholeSemitonesAndResetsToTwo)
{
    MorvelAP synth;
    auto* amount = synth.params[MorvelAP::pitchBendAmountIndex];

    // Whole numbers from 0 to 24, both ends included, make 25 steps.
    EXPECT_EQ (amount->getNumSteps(), 25);

    amount->setPlainValue (7.4f);
    EXPECT_FLOAT_EQ (amount->getPlainValue(), 7.0f);

    // A reset to the default keeps pitch bend working.
    amount->setNormalisedValue (amount->getDefaultValue(), false, 0.0f);
    // The default went in as a normalised value, so reading 2 back shows that it falls on the step
    // for 2.
    EXPECT_FLOAT_EQ (amount->getPlainValue(), 2.0f);
}

TEST (MorvelAPParameters, UnisonStackStartsAtOneAndResetsToOne)
{
    MorvelAP synth;
    auto* stack = synth.params[MorvelAP::unisonStackIndex];

    EXPECT_FLOAT_EQ (stack->getPlainValue(), 1.0f);
    // The default is normalised, so it is converted through the range before comparing. The
    // expected 1 is the bottom of the 1 to 9 range, normalised 0.
    EXPECT_NEAR (stack->getCurrentRange().convertFrom0to1 (stack->getDefaultValue()), 1.0f, 1e-4f);
}

TEST (MorvelAPParameters, EachBuiltInSourceDrivesItsParameterOnce)
{
    MorvelAP synth;

    // Collects the depth of every link to the target, so one comparison with a single-element
    // array checks both count and depth: a second link would give two elements, a missing one
    // none.
    const auto linksTo = [] (AutoMod& source, MidiParam* target)
    {
        juce::Array<float> depths;

        for (const auto& link : source.getLinks())
            if (link.target.get() == target)
                depths.add (link.scalar);

        return depths;
    };

    EXPECT_EQ (linksTo (*synth.getGainEnvelope(), synth.params[1]), juce::Array<float> ({ 1.0f }));
    EXPECT_EQ (linksTo (*synth.getFilterEnvelope(), synth.params[11]), juce::Array<float> ({ 1.0f }));
    EXPECT_EQ (linksTo (*synth.getFilterLFO(), synth.params[11]), juce::Array<float> ({ 0.5f }));

    // In list order: the LFO, the gain envelope, the filter envelope, all fixed.
    EXPECT_EQ (synth.modulation.getMod (0), synth.getFilterLFO());
    EXPECT_EQ (synth.modulation.getMod (1), synth.getGainEnvelope());
    EXPECT_EQ (synth.modulation.getMod (2), synth.getFilterEnvelope());
    EXPECT_EQ (synth.getGainEnvelope()->name, "GAIN ADSR");
    EXPECT_EQ (synth.getFilterEnvelope()->name, "FILTER ADSR");

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (synth.modulation.getMod (i)->fixed) << i;
}

TEST (MorvelAPParameters, SixFixedMidiSourcesInOrder)
{
    MorvelAP synth;
    const juce::StringArray names { "Velocity", "Aftertouch", "MPE X", "MPE Y", "Note", "Release" };

    ASSERT_EQ (synth.modulation.getNumMods (ModulationLists::midiList), names.size());

    for (int i = 0; i < names.size(); ++i)
    {
        auto source = synth.modulation.getMod (i, ModulationLists::midiList);
        auto* midi = dynamic_cast<MidiMod*> (source.get());
        ASSERT_NE (midi, nullptr);
        EXPECT_EQ (midi->name, names[i]);
        EXPECT_TRUE (midi->fixed);
        // A source's type number equals its place in the list: Velocity is 0 and Release is 5, so
        // a reorder has to change both.
        EXPECT_EQ (midi->getMidiType(), i);
    }
}

TEST (MorvelAPParameters, BlockModulationIsPublishedOnlyOnceTheProcessorIsMaster)
{
    MorvelAP synth;

    // Covers 1 to 62 only: the strip's volume at 0 and everything from the slot macros on are left
    // out here, but not in the loop below.
    for (int i = 1; i <= 62; ++i)
        EXPECT_FALSE (synth.params[i]->acceptsBlockModulation) << i;

    // The same instrument changes its role here, so the check above has to come first.
    synth.setAsMasterProcessor (true);

    for (auto* p : synth.params)
        EXPECT_TRUE (p->acceptsBlockModulation);
}

TEST (MorvelAPParameters, AnUnlinkedVoiceConfiguresItsOscillatorAndUnisonRowsAsTheProcessorDoes)
{
    // A voice uses its own parameters until the processor links it to the processor's: the
    // rows it configures itself must say what the processor's say. (The processor then makes
    // each value it starts with its host default, so defaults are not compared.)
    MorvelAP synth;
    MorvelVoice voice (0);
    ASSERT_EQ (voice.params.size(), MorvelVoice::numSharedParams);

    for (int j = MorvelVoice::firstVolumeParam; j < MorvelVoice::numSharedParams; ++j)
    {
        auto* own = voice.params[j];
        // The instrument has the strip's volume in front, so its list runs one ahead: voice
        // parameter 28 faces V1 Volume at 29.
        auto* processors = synth.params[j + 1];
        SCOPED_TRACE (juce::String (j) + " " + processors->getName (64));

        EXPECT_EQ (own->getName (64), processors->getName (64));
        EXPECT_EQ (own->identifier.toString(), processors->identifier.toString());
        EXPECT_EQ (own->getUnits(), processors->getUnits());
        EXPECT_EQ (own->getValueObject()->sampleModEnabled, processors->getValueObject()->sampleModEnabled);
        // Compared exactly, without the tolerance of the table test: both sides must be set up
        // with the same numbers.
        EXPECT_EQ (own->getMaxRange().start, processors->getMaxRange().start);
        EXPECT_EQ (own->getMaxRange().end, processors->getMaxRange().end);
        // Skew bends the path from normalised to plain values, so equal ends alone would not make
        // a normalised value mean the same in both lists.
        EXPECT_EQ (own->getCurrentRange().skew, processors->getCurrentRange().skew);
        EXPECT_EQ (own->getPlainValue(), processors->getPlainValue());
    }
}
