#include "framework/state/StateTestSupport.h"

#include "framework/chain/EffectsHost.h"
#include "synth/MorvelAP.h"
#include "synth/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace MorvelAPStateTestFile
{
namespace
{
    /** A synthesiser that is not the master: a state handed to it is applied at once. */
    std::unique_ptr<MorvelAP> makeSynth()
    {
        auto synth = std::make_unique<MorvelAP>();
        synth->loadDefaultPresetOnPrepare = false;
        synth->registerParameters();
        return synth;
    }

    /** The synthesiser's chunk with its processor tree edited. */
    juce::MemoryBlock editedChunk (MorvelAP& source, const std::function<void (juce::ValueTree)>& edit)
    {
        const auto chunk = chunkOf (source);
        auto root = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
        edit (root.getChildWithName ("Morvel"));
        return bytesOf (root);
    }

    void load (MorvelAP& synth, const juce::MemoryBlock& chunk)
    {
        synth.setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (waitUntilLoaded (synth));
        ASSERT_TRUE (synth.getLastStateError().isEmpty()) << synth.getLastStateError();
    }

    int gainEnvelopeLinks (MorvelAP& synth)
    {
        int n = 0;

        for (const auto& link : synth.getGainEnvelope()->getLinks())
            n += link.target.get() == synth.params[MorvelAP::voiceGainIndex] ? 1 : 0;

        return n;
    }
}

TEST (MorvelAPState, SaveLoadSaveIsStableAndKeepsOneGainEnvelopeLink)
{
    auto a = makeSynth();
    a->params[MorvelAP::filterFreqIndex]->setPlainValue (1234.0f);
    a->params[MorvelAP::unisonStackIndex]->setPlainValue (5.0f);
    const auto first = chunkOf (*a);

    auto b = makeSynth();
    load (*b, first);

    EXPECT_NEAR (b->params[MorvelAP::filterFreqIndex]->getPlainValue(), 1234.0f, 0.5f);
    EXPECT_FLOAT_EQ (b->params[MorvelAP::unisonStackIndex]->getPlainValue(), 5.0f);
    EXPECT_EQ (gainEnvelopeLinks (*b), 1);

    const auto second = chunkOf (*b);
    auto c = makeSynth();
    load (*c, second);

    EXPECT_EQ (gainEnvelopeLinks (*c), 1);
    EXPECT_EQ (chunkOf (*c), second);
    EXPECT_EQ (second, first);
}

TEST (MorvelAPState, ALoadRepairsTheGainEnvelopeLink)
{
    auto source = makeSynth();

    struct Case { const char* what; int storedLinks; };

    for (auto c : { Case { "none stored", 0 }, Case { "two stored by an older version", 2 } })
    {
        SCOPED_TRACE (c.what);

        source->getGainEnvelope()->removeAllLinks();

        for (int i = 0; i < c.storedLinks; ++i)
            source->getGainEnvelope()->addLink (source->params[MorvelAP::voiceGainIndex], 1.0f);

        auto synth = makeSynth();
        load (*synth, chunkOf (*source));
        EXPECT_EQ (gainEnvelopeLinks (*synth), 1);
    }
}

TEST (MorvelAPState, PolyComesBackAndMeansPolyphonicWhenMissing)
{
    auto source = makeSynth();

    struct Case { const char* what; juce::var poly; int expected; };

    for (const auto& c : { Case { "mono", 0, 0 }, Case { "poly", 1, 1 }, Case { "missing", juce::var(), 1 } })
    {
        SCOPED_TRACE (c.what);
        auto synth = makeSynth();
        synth->setPolyMode (1 - c.expected);

        load (*synth, editedChunk (*source, [&] (juce::ValueTree t)
        {
            if (c.poly.isVoid())
                t.removeProperty ("poly", nullptr);
            else
                t.setProperty ("poly", c.poly, nullptr);
        }));

        EXPECT_EQ (synth->getPolyMode(), c.expected);
        EXPECT_EQ (synth->getNumVoices(), 12);
    }
}

TEST (MorvelAPState, LegacyPitchBecomesOctaveSemiAndFine)
{
    struct Case { double w; int octave, semi, fine; };

    for (auto c : { Case { 14.25, 1, 2, 25 }, Case { -14.25, -1, -2, -25 }, Case { 7.0, 0, 7, 0 }, Case { -0.5, 0, 0, -50 } })
    {
        SCOPED_TRACE (c.w);
        auto source = makeSynth();
        auto synth = makeSynth();

        load (*synth, editedChunk (*source, [&] (juce::ValueTree t) { t.setProperty ("V2 Pitch", c.w, nullptr); }));

        EXPECT_FLOAT_EQ (synth->params[MorvelAP::firstOctaveIndex + 1]->getPlainValue(), (float) c.octave);
        EXPECT_FLOAT_EQ (synth->params[MorvelAP::firstSemiIndex + 1]->getPlainValue(), (float) c.semi);
        EXPECT_FLOAT_EQ (synth->params[MorvelAP::firstFineIndex + 1]->getPlainValue(), (float) c.fine);

        // The other oscillators keep their pitch.
        EXPECT_FLOAT_EQ (synth->params[MorvelAP::firstSemiIndex]->getPlainValue(), 0.0f);
    }
}

TEST (MorvelAPState, AnOctaveBetweenWholeOctavesLoadsAsStored)
{
    // The editor's octave faders rest on whole octaves when dragged; a stored 1.6 still plays
    // 1.6 octaves (19.2 semitones) up.
    auto source = makeSynth();
    source->params[MorvelAP::firstOctaveIndex]->setPlainValue (1.6f);
    ASSERT_NEAR (source->params[MorvelAP::firstOctaveIndex]->getPlainValue(), 1.6f, 1.0e-4f);

    auto synth = makeSynth();
    load (*synth, chunkOf (*source));
    EXPECT_NEAR (synth->params[MorvelAP::firstOctaveIndex]->getPlainValue(), 1.6f, 1.0e-4f);
}

TEST (MorvelAPState, LoadsKeepTheUsersSlopeAndGainAndRepairRangesAndUnits)
{
    auto source = makeSynth();
    source->params[MorvelAP::filterSlopeIndex]->setPlainValue (48.0f);
    source->params[MorvelAP::voiceGainIndex]->setPlainValue (-6.0f);

    auto synth = makeSynth();
    load (*synth, editedChunk (*source, [] (juce::ValueTree t)
    {
        // An older version's units and ranges.
        t.getChildWithName ("FilterSlope").setProperty ("units", "dB", nullptr);
        t.getChildWithName ("Release").setProperty ("UnQ_Prop_CurrentRange_min", 1.0, nullptr);
        t.getChildWithName ("Release").setProperty ("UnQ_Prop_MaxRange_min", 1.0, nullptr);
    }));

    auto& p = synth->params;
    EXPECT_FLOAT_EQ (p[MorvelAP::filterSlopeIndex]->getPlainValue(), 48.0f);
    EXPECT_NEAR (p[MorvelAP::voiceGainIndex]->getPlainValue(), -6.0f, 1e-3f);
    EXPECT_EQ (p[MorvelAP::filterSlopeIndex]->getUnits(), "dB/Oct");
    EXPECT_FLOAT_EQ (p[MorvelAP::releaseIndex]->getCurrentRange().start, 5.0f);
    EXPECT_FLOAT_EQ (p[MorvelAP::releaseIndex]->getCurrentRange().end, 5000.0f);
    EXPECT_EQ (p[MorvelAP::sustainIndex]->getUnits(), "%");

    for (int n = 0; n < 3; ++n)
        EXPECT_EQ (p[MorvelAP::firstToneIndex + n]->getValueObject()->getPitchQIndex(), 1);
}

TEST (MorvelAPState, MissingSlopeAndGainTakeTheirDefaults)
{
    auto source = makeSynth();
    source->params[MorvelAP::filterSlopeIndex]->setPlainValue (48.0f);
    source->params[MorvelAP::voiceGainIndex]->setPlainValue (-6.0f);

    auto synth = makeSynth();
    synth->params[MorvelAP::filterSlopeIndex]->setPlainValue (72.0f);

    load (*synth, editedChunk (*source, [] (juce::ValueTree t)
    {
        t.removeChild (t.getChildWithName ("FilterSlope"), nullptr);
        t.removeChild (t.getChildWithName ("VoiceGain"), nullptr);
    }));

    // A default is the value a new synthesiser starts with.
    EXPECT_FLOAT_EQ (synth->params[MorvelAP::filterSlopeIndex]->getPlainValue(), 24.0f);
    // A load re-centres the gain's velocity curve, so the default is compared in decibels.
    EXPECT_NEAR (synth->params[MorvelAP::voiceGainIndex]->getPlainValue(),
                 makeSynth()->params[MorvelAP::voiceGainIndex]->getPlainValue(), 1.0e-3f);
}

TEST (MorvelAPState, TheVoiceTreeAndTheChainTravelWithTheState)
{
    auto source = makeSynth();
    juce::ValueTree edited ("voice");
    edited.appendChild (juce::ValueTree ("waveType1", { { "waveType", 3 }, { "stereo", 1 } }), nullptr);
    source->getVoice (0)->loadOscillatorState (edited);

    auto synth = makeSynth();
    load (*synth, chunkOf (*source));

    // Every voice plays the loaded oscillators.
    juce::ValueTree voice ("voice");
    synth->getVoice (5)->saveOscillatorState (voice);
    EXPECT_EQ ((int) voice.getChildWithName ("waveType1")["waveType"], 3);
    EXPECT_EQ ((int) voice.getChildWithName ("waveType1")["stereo"], 1);
    EXPECT_EQ (synth->getVoice (5)->getOscillator (1)->getWaveType(), 3);

    const auto chain = synth->createStateTree (false).getChildWithName ("effectsChain");
    EXPECT_EQ ((int) chain["numOfEffects"], 4);
}

TEST (MorvelAPState, TheVoiceTreeSavesWhatTheParametersSetBeforeTheAudioThreadTookIt)
{
    // A host moves parameters and saves before the next block: the saved oscillators must say
    // what the parameters say, or a reload saves something else again.
    auto synth = makeSynth();
    const auto firstSkewIndex = MorvelAP::firstToneIndex + 3;   // the three skews follow the three tones
    synth->params[firstSkewIndex + 1]->setPlainValue (40.0f);
    synth->params[MorvelAP::firstToneIndex + 2]->setPlainValue (7.0f);
    synth->params[MorvelAP::firstOvertonesIndex]->setPlainValue (30.0f);

    const auto voice = synth->createStateTree (false).getChildWithName ("voiceTree");
    EXPECT_NEAR ((double) voice.getChildWithName ("waveType1")["skew"], 0.4, 1.0e-6);
    EXPECT_NEAR ((double) voice.getChildWithName ("waveType2")["toneOffset"], 7.0, 1.0e-6);
    EXPECT_NEAR ((double) voice.getChildWithName ("waveType0")["blepOvertoneDepth"], 30.0, 1.0e-4);
}

TEST (MorvelAPState, BrokenChunksLeaveTheSynthesiserAsItWas)
{
    auto synth = makeSynth();
    synth->params[MorvelAP::filterFreqIndex]->setPlainValue (2000.0f);
    const auto before = chunkOf (*synth);

    const char garbage[] = "not a state at all";
    synth->setStateInformation (garbage, (int) sizeof (garbage));
    runMessageLoopFor (20);

    EXPECT_FALSE (synth->getLastStateError().isEmpty());
    EXPECT_EQ (chunkOf (*synth), before);
    EXPECT_EQ (synth->getNumVoices(), 12);
}

TEST (MorvelAPState, LoadsOnTheLoadThreadLeaveTheDisplayFilterToTheMessageThread)
{
    // The main processor applies states on its load thread, while the display filter (the editor's
    // filter curve) follows knob changes on the message thread: a load hands its filter over there.
    std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
    synth->loadDefaultPresetOnPrepare = false;
    synth->prepareToPlay (48000.0, 512);
    auto& display = synth->getDisplayFilter().filter;

    auto source = makeSynth();
    std::array<juce::MemoryBlock, 2> chunks;
    const std::array<float, 2> cutoffs { 500.0f, 4000.0f };

    for (size_t i = 0; i < chunks.size(); ++i)
    {
        source->params[MorvelAP::filterFreqIndex]->setPlainValue (cutoffs[i]);
        chunks[i] = chunkOf (*source);
    }

    for (int i = 0; i < 8; ++i)
    {
        // A knob moved as a load starts: the display filter's own update races the load.
        synth->params[MorvelAP::filterFreqIndex]->setValueNotifyingHost (0.1f * (float) (i + 1));
        synth->setStateInformation (chunks[(size_t) i % 2].getData(), (int) chunks[(size_t) i % 2].getSize());
        ASSERT_TRUE (waitUntilLoaded (*synth));
        runMessageLoopFor (20);

        EXPECT_NEAR (synth->params[MorvelAP::filterFreqIndex]->getPlainValue(), cutoffs[(size_t) i % 2], 0.5f);
        EXPECT_NEAR (display.getCutoffTarget(), cutoffs[(size_t) i % 2], 0.5f) << i;
    }
}

TEST (MorvelAPState, TheVelocityCurveCentresAtMinus24dBNewAtMinus12dBForOlderStatesAndAsSavedOtherwise)
{
    // "Voice Gain" (-120..0 dB) maps a velocity v to -120 + 120 v^(1 / skew), the skew putting
    // the centre at velocity 1/2.
    const auto gainFor = [] (float velocity, double centreDb)
    {
        const auto skew = std::log (0.5) / std::log ((centreDb + 120.0) / 120.0);
        return std::pow (10.0, (-120.0 + 120.0 * std::pow ((double) velocity, 1.0 / skew)) / 20.0);
    };

    // "Voice Gain" 6 dB below its rest value: every note 6 dB below its velocity's gain.
    constexpr float voiceGain = MorvelVoice::voiceGainRestDb - 6.0f;
    auto source = makeSynth();
    source->params[MorvelAP::voiceGainIndex]->setPlainValue (voiceGain);

    // A state written before the centre was saved with it, and one saved with its centre.
    auto older = makeSynth();
    load (*older, editedChunk (*source, [] (juce::ValueTree tree) { tree.removeProperty ("voiceGainCentre", nullptr); }));
    auto reopened = makeSynth();
    load (*reopened, chunkOf (*source));

    // An older state's "Voice Gain" never sounded: it comes in at the rest value.
    struct Case { const char* what; MorvelAP* synth; double centreDb; float gainDb; };

    for (const auto& c : { Case { "a new processor", source.get(), -24.0, voiceGain },
                           Case { "after loading an older state", older.get(), -12.0, MorvelVoice::voiceGainRestDb },
                           Case { "after loading a state saved with its centre", reopened.get(), -24.0, voiceGain } })
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (c.synth->params[MorvelAP::voiceGainIndex]->getNormalisableRange().convertFrom0to1 (0.5f), c.centreDb, 1.0e-3);

        int voiceIndex = 0;

        for (const auto velocity : { 0.25f, 0.5f, 0.9f })
        {
            voice_test::TestVoice voice (*c.synth, voiceIndex++);      // an idle voice each time
            voice.start (60, velocity);
            const auto v = voice.getCurrentlyPlayingNote().noteOnVelocity.asUnsignedFloat();
            const auto expected = gainFor (v, c.centreDb) * std::pow (10.0, (c.gainDb - MorvelVoice::voiceGainRestDb) / 20.0);
            EXPECT_NEAR (voice.getCurrentGain(), expected, 1.0e-4 * expected + 1.0e-9) << velocity;
        }

        EXPECT_NEAR (c.synth->params[MorvelAP::voiceGainIndex]->getPlainValue(), c.gainDb, 1.0e-3f);
    }

    // An older state saved again keeps the centre it was loaded with.
    auto again = makeSynth();
    load (*again, chunkOf (*older));
    EXPECT_NEAR (again->params[MorvelAP::voiceGainIndex]->getNormalisableRange().convertFrom0to1 (0.5f), -12.0, 1.0e-3);
    EXPECT_EQ (chunkOf (*again), chunkOf (*older));
}

TEST (MorvelAPState, AnOlderStatesModWheelLeavesTheWheelAtRestAndTheCutoffAsStored)
{
    auto source = makeSynth();
    source->params[MorvelAP::filterFreqIndex]->setPlainValue (1234.0f);

    // Older versions stored the wheel as a second child of the cutoff's value, in Hz.
    const auto older = editedChunk (*source, [] (juce::ValueTree tree)
    {
        juce::ValueTree wheel ("ModWheel");
        wheel.copyPropertiesAndChildrenFrom (tree.getChildWithName ("FilterFreq"), nullptr);
        tree.removeChild (tree.getChildWithName ("ModWheelPosition"), nullptr);
        tree.appendChild (wheel, nullptr);
        tree.removeProperty ("voiceGainCentre", nullptr);
    });

    auto loaded = makeSynth();
    load (*loaded, older);

    EXPECT_EQ (loaded->params[MorvelAP::modWheelIndex]->getPlainValue(), 0.0f);
    EXPECT_EQ (loaded->params[MorvelAP::modWheelIndex]->getCurrentRange().end, 1.0f);
    EXPECT_NEAR (loaded->params[MorvelAP::filterFreqIndex]->getPlainValue(), 1234.0f, 0.5f);
}

namespace
{
    /** Plays silent blocks on an audio thread, holding the callback lock as hosts do; true when
        the parameter's value left plain during them.
    */
    bool playedMovingFrom (MorvelAP& synth, const MidiParam& p, float plain, int numBlocks)
    {
        bool moved = false;

        runOnAudioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, voice_test::block);
            juce::MidiBuffer midi;

            for (int b = 0; b < numBlocks; ++b)
            {
                buffer.clear();

                {
                    const juce::ScopedLock sl (synth.getCallbackLock());
                    synth.processBlock (buffer, midi);
                }

                moved = moved || p.getPlainValue() != plain;
            }
        });

        return moved;
    }

    /** The value a chunk of the synthesiser stores for a parameter. */
    double storedValueOf (const juce::MemoryBlock& chunk, const MidiParam& p)
    {
        const auto root = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
        return (double) root.getChildWithName ("Morvel").getChildWithName (p.getChildName())["value"];
    }
}

// A link made and removed leaves a value where it was before, where a save writes it and where a
// reload puts it: the release of a new synthesiser (300 ms, its range repaired to 5..5000 after it
// was set) and of a state an older version saved over 1..6000, and values of odd ranges, skews and
// grids as a state stored them.
TEST (MorvelAPState, ALinkMadeAndRemovedLeavesEachValueWhereASaveAndAReloadPutIt)
{
    constexpr auto asNew = std::numeric_limits<float>::quiet_NaN();

    // A parameter of a built-in source (its envelope or LFO) is stored twice: as the synthesiser's
    // and in the source's own state.
    const struct { const char* what; int index; float stored; float expected; bool olderRange; int beatGrid; const char* source; const char* sourceParam; } cases[] = {
        { "Release of a new synthesiser",       MorvelAP::releaseIndex,          asNew,    300.0f,   false, 0, "mod1", "Release" },
        { "Release saved over 1..6000",         MorvelAP::releaseIndex,          300.0f,   300.0f,   true,  0, "mod1", "Release" },
        { "Release typed",                      MorvelAP::releaseIndex,          123.456f, 123.456f, false, 0, "mod1", "Release" },
        { "Filter Env Release",                 MorvelAP::filterEnvReleaseIndex, 777.7f,   777.7f,   false, 0, "mod2", "Release" },
        { "Filter Res (centred skew)",          MorvelAP::filterResIndex,        3.333f,   3.333f,   false, 0, nullptr, nullptr },
        { "Voice Gain (centred skew)",          MorvelAP::voiceGainIndex,        -17.3f,   -17.3f,   false, 0, nullptr, nullptr },
        { "Portamento Speed (skew 0.3)",        MorvelAP::portamentoIndex,       123.45f,  123.45f,  false, 0, nullptr, nullptr },
        { "OSC1 Volume (skew 5)",               MorvelAP::firstOscVolumeIndex,   -23.45f,  -23.45f,  false, 0, nullptr, nullptr },
        { "Unison Detune (centred skew)",       MorvelAP::unisonDetuneIndex,     12.345f,  12.345f,  false, 0, nullptr, nullptr },
        { "Pitch Bend Amount (whole numbers)",  MorvelAP::pitchBendAmountIndex,  7.0f,     7.0f,     false, 0, nullptr, nullptr },
        { "Filter LFO Freq (on a beat grid)",   MorvelAP::filterLfoFreqIndex,    0.25f,    0.25f,    false, 3, "mod0", "Freq" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto synth = voice_test::makeSynth();     // prepared, and running its modulation passes

        if (! std::isnan (c.stored))
        {
            auto source = makeSynth();
            const auto childName = source->params[c.index]->getChildName();

            load (*synth, editedChunk (*source, [&c, childName] (juce::ValueTree t)
            {
                auto edit = [&c] (juce::ValueTree child)
                {
                    child.setProperty ("value", (double) c.stored, nullptr);

                    if (c.olderRange)
                    {
                        for (auto* property : { "UnQ_Prop_CurrentRange_min", "UnQ_Prop_MaxRange_min" })
                            child.setProperty (property, 1.0, nullptr);

                        for (auto* property : { "UnQ_Prop_CurrentRange_max", "UnQ_Prop_MaxRange_max" })
                            child.setProperty (property, 6000.0, nullptr);
                    }

                    if (c.beatGrid != 0)
                    {
                        child.setProperty ("QIndex", c.beatGrid, nullptr);
                        child.setProperty ("units", "meas", nullptr);
                    }
                };

                edit (t.getChildWithName (childName));

                if (c.source != nullptr)
                    edit (t.getChildWithName (c.source).getChildWithName (c.sourceParam));
            }));
        }

        auto& p = *synth->params[c.index];
        const auto before = p.getPlainValue();
        const auto saved = storedValueOf (chunkOf (*synth), p);
        const auto tolerance = 1.0e-5f * std::abs (c.expected) + 1.0e-6f;

        EXPECT_NEAR (before, c.expected, tolerance) << "what plays";
        EXPECT_NEAR (saved, c.expected, tolerance) << "what a save writes";
        EXPECT_NEAR (p.getText (p.getValue(), 20).getFloatValue(), c.expected, 1.0e-3f * std::abs (c.expected)) << "what a host reads";

        auto lfo = synth->createMod (AutoMod::lfoType);
        ASSERT_NE (lfo, nullptr);
        lfo->addLink (&p, 0.4f);
        EXPECT_TRUE (playedMovingFrom (*synth, p, before, 20)) << "the link moves the value";

        lfo->removeAllLinks();
        playedMovingFrom (*synth, p, before, 4);

        EXPECT_EQ (p.getPlainValue(), before) << juce::String (p.getPlainValue(), 9) << " for " << juce::String (before, 9);
        const auto again = chunkOf (*synth);
        EXPECT_EQ (storedValueOf (again, p), saved);

        auto reloaded = makeSynth();
        load (*reloaded, again);
        EXPECT_EQ (reloaded->params[c.index]->getPlainValue(), before);
    }
}

// A new synthesiser plays each value as a save writes it and a reload gives it back ("Pitch Bend
// Amount" was set before it became a switch of whole semitones and played 1.99999988).
TEST (MorvelAPState, ANewSynthesiserPlaysEachValueAsASaveWritesIt)
{
    auto synth = makeSynth();
    const auto chunk = chunkOf (*synth);

    for (auto* p : synth->params)
    {
        if (p->isMetaParameter() || p->isOrientationInverted())
            continue;

        const auto root = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
        const auto child = root.getChildWithName ("Morvel").getChildWithName (p->getChildName());

        if (child.hasProperty ("value"))
            EXPECT_EQ (p->getPlainValue(), (float) (double) child["value"]) << p->getName (64) << ": " << juce::String (p->getPlainValue(), 9);
    }
}

/** Writes a parameter's stored value with the range it was stored over, as an older state or a
    user's range edit left it.
*/
static void storeOverRange (juce::ValueTree child, float value, float low, float high)
{
    child.setProperty ("value", (double) value, nullptr);

    for (auto* property : { "UnQ_Prop_CurrentRange_min", "UnQ_Prop_MaxRange_min" })
        child.setProperty (property, (double) low, nullptr);

    for (auto* property : { "UnQ_Prop_CurrentRange_max", "UnQ_Prop_MaxRange_max" })
        child.setProperty (property, (double) high, nullptr);
}

// A state that stored a sustain over another range than the 0..100 % the load repairs it to keeps
// the value it played, clamped into the new range: it plays it, a host reads it, a save writes it,
// and a reload plays and saves it again. Left with its proportion of the stored range, a sustain of
// 50 over 0..200 played 50 % but showed and saved 25 %, so the reload played 25 %.
TEST (MorvelAPState, ASustainStoredOverAnotherRangeKeepsWhatItPlayedWhenTheLoadRepairsTheRange)
{
    // Each value is stored twice, as the synthesiser's parameter and in its envelope's own state.
    const struct { const char* what; int index; const char* source; const char* sourceParam; float low, high, stored, expected; } cases[] = {
        { "Sustain over 0..200",                 MorvelAP::sustainIndex,          "mod1", "Sustain", 0.0f, 200.0f,  50.0f,   50.0f },
        { "Sustain over 0..200 past 100",        MorvelAP::sustainIndex,          "mod1", "Sustain", 0.0f, 200.0f,  150.0f,  100.0f },
        { "Sustain over 0..1",                   MorvelAP::sustainIndex,          "mod1", "Sustain", 0.0f, 1.0f,    0.5f,    0.5f },
        { "Sustain over -50..150",               MorvelAP::sustainIndex,          "mod1", "Sustain", -50.0f, 150.0f, 33.3f,  33.3f },
        { "Filter Env Sustain over 0..200",      MorvelAP::filterEnvSustainIndex, "mod2", "Sustain", 0.0f, 200.0f,  50.0f,   50.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto source = makeSynth();
        const auto childName = source->params[c.index]->getChildName();

        const auto stored = editedChunk (*source, [&c, childName] (juce::ValueTree t)
        {
            for (auto child : { t.getChildWithName (childName), t.getChildWithName (c.source).getChildWithName (c.sourceParam) })
            {
                ASSERT_TRUE (child.isValid());
                storeOverRange (child, c.stored, c.low, c.high);
            }
        });

        auto synth = makeSynth();
        load (*synth, stored);

        auto& p = *synth->params[c.index];
        const auto saved = chunkOf (*synth);

        EXPECT_EQ (p.getPlainValue(), c.expected) << "what plays: " << juce::String (p.getPlainValue(), 9);
        EXPECT_NEAR (p.getText (p.getValue(), 20).getFloatValue(), c.expected, 1.0e-4f * c.expected) << "what a host reads";
        EXPECT_EQ ((float) storedValueOf (saved, p), c.expected) << "what a save writes";

        auto reloaded = makeSynth();
        load (*reloaded, saved);
        EXPECT_EQ (reloaded->params[c.index]->getPlainValue(), c.expected) << "what the reload plays";
        EXPECT_TRUE (chunkOf (*reloaded) == saved) << "what the reload saves";
    }
}

// A state that stored a sustain in dB (the envelopes play a level of 10^(dB / 20), and -100 dB and
// below as silence) keeps the level it played when the load gives the sustain its percentages:
// the dB number taken as a percentage clamped -6 dB to 0 %, a silent sustain.
TEST (MorvelAPState, ASustainStoredInDecibelsKeepsTheLevelItPlayed)
{
    const struct { const char* what; int index; const char* source; float low, high, storedDb; } cases[] = {
        { "Sustain at -6 dB over -100..0",             MorvelAP::sustainIndex,          "mod1", -100.0f, 0.0f, -6.0f },
        { "Sustain at -40 dB over -60..0",             MorvelAP::sustainIndex,          "mod1", -60.0f,  0.0f, -40.0f },
        { "Sustain at 0 dB",                           MorvelAP::sustainIndex,          "mod1", -100.0f, 0.0f, 0.0f },
        { "Sustain at -100 dB, silence",               MorvelAP::sustainIndex,          "mod1", -100.0f, 0.0f, -100.0f },
        { "Filter Env Sustain at -12 dB over -100..0", MorvelAP::filterEnvSustainIndex, "mod2", -100.0f, 0.0f, -12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto level = c.storedDb > -100.0f ? std::pow (10.0f, c.storedDb * 0.05f) : 0.0f;
        const auto expected = 100.0f * level;
        const auto tolerance = 1.0e-5f * expected + 1.0e-6f;

        auto source = makeSynth();
        const auto childName = source->params[c.index]->getChildName();

        // Each value is stored twice, as the synthesiser's parameter and in its envelope's own state.
        const auto stored = editedChunk (*source, [&c, childName] (juce::ValueTree t)
        {
            for (auto child : { t.getChildWithName (childName), t.getChildWithName (c.source).getChildWithName ("Sustain") })
            {
                ASSERT_TRUE (child.isValid());
                child.setProperty ("units", "dB", nullptr);
                storeOverRange (child, c.storedDb, c.low, c.high);
            }
        });

        // A host reads the value the moment it has handed the state over, before the load.
        auto synth = makeSynth();
        auto& p = *synth->params[c.index];
        synth->setStateInformation (stored.getData(), (int) stored.getSize());
        EXPECT_NEAR (p.getText (p.getValue(), 20).getFloatValue(), expected, 1.0e-4f * expected + 1.0e-4f) << "what a host reads at once";
        ASSERT_TRUE (waitUntilLoaded (*synth));
        ASSERT_TRUE (synth->getLastStateError().isEmpty()) << synth->getLastStateError();

        const auto envelope = c.index == MorvelAP::sustainIndex ? synth->getGainEnvelope() : synth->getFilterEnvelope();
        auto* adsr = dynamic_cast<ADSRMod*> (envelope.get());
        ASSERT_NE (adsr, nullptr);
        const auto saved = chunkOf (*synth);

        EXPECT_EQ (p.getUnits(), "%");
        EXPECT_NEAR (p.getPlainValue(), expected, tolerance) << "what the knob holds: " << juce::String (p.getPlainValue(), 9);
        EXPECT_NEAR (adsr->sustainLevel.load(), level, 1.0e-6f) << "what plays";
        EXPECT_NEAR (p.getText (p.getValue(), 20).getFloatValue(), expected, 1.0e-4f * expected + 1.0e-4f) << "what a host reads";
        EXPECT_EQ ((float) storedValueOf (saved, p), p.getPlainValue()) << "what a save writes";

        auto reloaded = makeSynth();
        load (*reloaded, saved);
        EXPECT_EQ (reloaded->params[c.index]->getPlainValue(), p.getPlainValue()) << "what the reload plays";
        EXPECT_TRUE (chunkOf (*reloaded) == saved) << "what the reload saves";
    }
}

} // namespace MorvelAPStateTestFile
