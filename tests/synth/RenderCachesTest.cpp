// Every result the render keeps from block to block must be worked out again when anything it came
// from moves. The whole instrument renders a chord with one input in motion (an LFO on one kind
// of parameter, per voice, or the chord struck again and again) with the render caches and without
// them (RenderCaches): the two renders must be the same samples, bit for bit. A cache that misses
// one of its inputs plays the stale result and fails here.

#include "dsp/ReadyWavetables.h"
#include "framework/modulation/MidiMod.h"
#include "framework/state/MySharedData.h"
#include "framework/modulation/WaveGenMod.h"
#include "support/MessageLoop.h"
#include "support/RenderBothWays.h"
#include "synth/MorvelAP.h"
#include "synth/MorvelVoice.h"
#include "synth/SynthRenderSupport.h"
#include "tools/render/OfflineRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    struct MovingCase
    {
        const char* name;
        std::vector<int> targets;     // parameters one LFO moves
        float depth;
        float hz;
        bool restruck = false;        // the chord struck every 60 ms
        int blockSize = 64;
        float drift = 0.0f;           // "Unison Drift" in percent: the unison voices' steps move every block
    };

    void PrintTo (const MovingCase& c, std::ostream* os)   { *os << c.name; }

    /** Three notes struck together at the start and held. */
    juce::MidiMessageSequence heldChord()
    {
        juce::MidiMessageSequence chord;

        for (auto note : { 48, 55, 64 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);

        return chord;
    }

    /** Every channel of two renders, one after the other. */
    std::vector<float> samplesOf (const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& second)
    {
        std::vector<float> samples;

        for (const auto* part : { &first, &second })
            for (int ch = 0; ch < part->getNumChannels(); ++ch)
                samples.insert (samples.end(), part->getReadPointer (ch), part->getReadPointer (ch) + part->getNumSamples());

        return samples;
    }

    /** The synthesiser in the offline renderer at 48 kHz, prepared without its default preset for
        renders of seconds in blocks of blockSize.
    */
    struct PreparedSynth
    {
        PreparedSynth (double seconds, int blockSize)
        {
            options.blockSize = blockSize;
            options.seconds = seconds;
            synth.loadDefaultPresetOnPrepare = false;
            EXPECT_TRUE (renderer.prepare (options).wasOk());
        }

        OfflineRenderer renderer;
        OfflineRenderer::Options options;
        MorvelAP& synth = dynamic_cast<MorvelAP&> (renderer.getProcessor());
    };

    constexpr int drift = MorvelAP::unisonDetuneIndex + 4;     // "Unison Drift"
    constexpr int skew = 47, tone = 44, overtones = 53, volume = 29, pan = 32, phase = 50;

    /** Three notes of 8 unison voices each, with the case's LFO; 0.25 s at 48 kHz. */
    std::vector<float> render (const MovingCase& c)
    {
        PreparedSynth prepared (0.25, c.blockSize);
        auto& [renderer, options, synth] = prepared;

        for (int k = 0; k < 3; ++k)
            synth.params[volume + k]->setPlainValue (0.0f);     // all three oscillators sound

        synth.params[MorvelAP::unisonStackIndex]->setPlainValue (8.0f);
        synth.params[MorvelAP::filterMixIndex]->setPlainValue (100.0f);
        synth.params[drift]->setPlainValue (c.drift);

        auto source = synth.createMod (AutoMod::lfoType);

        if (auto* lfo = dynamic_cast<WaveGenMod*> (source.get()))
        {
            lfo->amp->setPlainValue (100.0f);
            lfo->freq->setPlainValue (c.hz);
        }

        for (auto target : c.targets)
            source->addLink (synth.params[target], c.depth);

        runMessageLoopFor (20);
        EXPECT_TRUE (renderer.waitForBackgroundWork());

        juce::MidiMessageSequence midi;

        for (double t = 0.0; t < (c.restruck ? options.seconds : 0.001); t += 0.06)
            for (auto note : { 48, 55, 64 })
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), t);
                midi.addEvent (juce::MidiMessage::noteOff (1, note), t + (c.restruck ? 0.04 : 0.2));
            }

        juce::AudioBuffer<float> output;
        const auto result = renderer.renderPrepared (options, midi, &output);
        EXPECT_TRUE (result.status.wasOk()) << result.status.getErrorMessage();

        std::vector<float> samples;

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            samples.insert (samples.end(), output.getReadPointer (ch), output.getReadPointer (ch) + output.getNumSamples());

        return samples;
    }

    /** Cases of one kind, each rendered with the caches and without: the tables they read are
        rendered before the first.
    */
    template <typename Case>
    class RenderCachesCases : public ::testing::TestWithParam<Case>
    {
    protected:
        static void SetUpTestSuite()     { ASSERT_TRUE (allTablesReady()); }

        /** The case's render with the caches plays to the bit as the plain one, which is not empty. */
        template <typename Render>
        static void expectCachedRenderPlaysAsThePlainOne (Render&& render, const std::string& what)
        {
            const auto [cached, plain] = renderWithAndWithoutCaches (std::forward<Render> (render));

            ASSERT_FALSE (plain.empty()) << what;
            expectPlaysAsThePlainRender (cached, plain, what);
        }
    };

    class RenderCachesBothWays : public RenderCachesCases<MovingCase> {};
}

TEST_P (RenderCachesBothWays, RenderTheSameSamplesAsThePlainRender)
{
    const auto& c = GetParam();

    const auto [cached, plain] = renderWithAndWithoutCaches ([&c] { return render (c); });

    ASSERT_FALSE (plain.empty());
    const auto peak = *std::max_element (plain.begin(), plain.end());
    ASSERT_GT (peak, 1.0e-3f) << "the patch is silent";

    expectPlaysAsThePlainRender (cached, plain, c.name);
}

INSTANTIATE_TEST_SUITE_P (Inputs, RenderCachesBothWays, ::testing::Values (
    MovingCase { "heldChord",           {},                                       0.0f,  1.0f },
    MovingCase { "heldChordLongBlocks", {},                                       0.0f,  1.0f, false, 512 },
    MovingCase { "heldChordDrifting",   {},                                       0.0f,  1.0f, false, 64, 10.0f },
    MovingCase { "heldChordDriftingLongBlocks", {},                               0.0f,  1.0f, false, 512, 10.0f },
    MovingCase { "unisonDrift",         { drift },                                0.4f,  3.0f, false, 64, 10.0f },
    MovingCase { "position",            { skew, skew + 1, skew + 2 },             0.5f,  3.0f },
    MovingCase { "positionLongBlocks",  { skew, skew + 1, skew + 2 },             0.5f,  3.0f, false, 512 },
    MovingCase { "finePitch",           { MorvelAP::firstFineIndex },             0.2f,  5.0f },
    MovingCase { "semitone",            { MorvelAP::firstSemiIndex + 1 },         0.3f,  4.0f },
    MovingCase { "overtones",           { overtones, overtones + 2 },             0.6f,  2.0f },
    MovingCase { "tone",                { tone },                                 0.4f,  2.0f },
    MovingCase { "volume",              { volume + 1 },                           0.5f,  6.0f },
    MovingCase { "pan",                 { pan },                                  0.8f,  6.0f },
    MovingCase { "phase",               { phase + 2 },                            0.8f,  6.0f },
    MovingCase { "cutoff",              { MorvelAP::filterFreqIndex },            0.3f,  2.0f },
    MovingCase { "cutoffPastBothEnds",  { MorvelAP::filterFreqIndex },            3.0f,  4.0f },
    MovingCase { "resonance",           { MorvelAP::filterResIndex },             0.3f,  2.0f },
    MovingCase { "unisonStack",         { MorvelAP::unisonStackIndex },           0.5f,  3.0f },
    MovingCase { "unisonDetune",        { MorvelAP::unisonDetuneIndex },          0.4f,  3.0f },
    MovingCase { "unisonSpread",        { MorvelAP::unisonDetuneIndex + 1 },      0.8f,  3.0f },
    MovingCase { "unisonGravity",       { MorvelAP::unisonDetuneIndex + 2 },      0.8f,  3.0f },
    MovingCase { "unisonFocus",         { MorvelAP::unisonDetuneIndex + 3 },      0.8f,  3.0f },
    MovingCase { "unisonClarity",       { MorvelAP::unisonClarityIndex },         0.8f,  3.0f },
    MovingCase { "voiceGain",           { MorvelAP::voiceGainIndex },             0.3f,  4.0f },
    MovingCase { "restruckWithPosition", { skew, skew + 1, skew + 2 },            0.5f,  3.0f, true },
    MovingCase { "restruckWithPitch",   { MorvelAP::firstFineIndex + 2 },         0.2f,  5.0f, true },
    MovingCase { "restruckDrifting",    { skew },                                 0.5f,  3.0f, true, 64, 10.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    /** A value the host sets while the chord is held: no source moves it, so only the kept
        results worked out from its value see it move.
    */
    struct HostMove
    {
        const char* name;
        int target;
        float plain;
    };

    void PrintTo (const HostMove& c, std::ostream* os)   { *os << c.name; }

    /** Three held notes of 8 unison voices for 0.05 s, then 0.05 s more after the host set the
        case's value, and 0.05 s more after it set the value back; 64-sample blocks. The filter
        envelope holds the cutoff past the top of its range at first, so a move that brings the
        cutoff into its range and back also leaves that hold and returns to it.
    */
    std::vector<float> renderHostMove (const HostMove& c)
    {
        PreparedSynth prepared (0.05, 64);
        auto& [renderer, options, synth] = prepared;
        synth.params[MorvelAP::unisonStackIndex]->setPlainValue (8.0f);
        synth.params[MorvelAP::filterMixIndex]->setPlainValue (100.0f);
        runMessageLoopFor (20);
        EXPECT_TRUE (renderer.waitForBackgroundWork());

        juce::AudioBuffer<float> first, second, third;
        renderer.renderPrepared (options, heldChord(), &first);
        const auto before = synth.params[c.target]->getPlainValue();
        synth.params[c.target]->setPlainValue (c.plain);
        renderer.renderPrepared (options, {}, &second);
        synth.params[c.target]->setPlainValue (before);
        renderer.renderPrepared (options, {}, &third);

        auto samples = samplesOf (first, second);
        const auto back = samplesOf (third, {});
        samples.insert (samples.end(), back.begin(), back.end());
        return samples;
    }

    class RenderCachesHostMove : public RenderCachesCases<HostMove> {};
}

TEST_P (RenderCachesHostMove, AValueSetUnderAHeldChordPlaysAsThePlainRenderPlaysIt)
{
    const auto& c = GetParam();
    expectCachedRenderPlaysAsThePlainOne ([&c] { return renderHostMove (c); }, c.name);
}

INSTANTIATE_TEST_SUITE_P (Values, RenderCachesHostMove, ::testing::Values (
    HostMove { "unisonStack",   MorvelAP::unisonStackIndex,      5.0f },
    HostMove { "unisonDetune",  MorvelAP::unisonDetuneIndex,     40.0f },
    HostMove { "unisonGravity", MorvelAP::unisonGravityIndex,    60.0f },
    HostMove { "cutoff",        MorvelAP::filterFreqIndex,       300.0f },
    HostMove { "pan",           MorvelAP::firstOscPanIndex,      -30.0f },
    HostMove { "volume",        MorvelAP::firstOscVolumeIndex,   -12.0f },
    HostMove { "gainSustain",   MorvelAP::sustainIndex,          40.0f },
    HostMove { "filterSustain", MorvelAP::filterEnvSustainIndex, 30.0f },
    HostMove { "filterEnvStrength", MorvelAP::filterEnvStrIndex,  0.1f },
    HostMove { "filterLfoAmount", MorvelAP::filterLfoAmountIndex, 80.0f },
    HostMove { "filterLfoWarp", MorvelAP::filterLfoWarpIndex,    60.0f },
    HostMove { "filterLfoRate", MorvelAP::filterLfoFreqIndex,    7.0f },
    HostMove { "filterLfoPhase", MorvelAP::filterLfoPhaseIndex,  90.0f },
    HostMove { "voiceGain",     MorvelAP::voiceGainIndex,        -40.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    /** Three held notes of 8 unison voices with a 3 Hz LFO linked to nothing for 0.15 s, then
        linked to the cutoff and the first oscillator's position for 0.15 s more; 64-sample blocks.
        unread (when given) gets, after the first part, how many voice states of the LFO kept an
        output that nothing wrote into while they played unshown.
    */
    std::vector<float> renderLfoLinkedLate (int* unread = nullptr)
    {
        PreparedSynth prepared (0.15, 64);
        auto& [renderer, options, synth] = prepared;
        synth.params[MorvelAP::unisonStackIndex]->setPlainValue (8.0f);

        auto source = synth.createMod (AutoMod::lfoType);

        if (auto* lfo = dynamic_cast<WaveGenMod*> (source.get()))
        {
            lfo->amp->setPlainValue (100.0f);
            lfo->freq->setPlainValue (3.0f);
        }

        runMessageLoopFor (20);
        EXPECT_TRUE (renderer.waitForBackgroundWork());

        // The states of the LFO's voices, their outputs marked: a render that writes one shows.
        const auto markStates = [&] (bool count)
        {
            const auto reader = synth.modulation.readPublished();
            auto marked = 0;

            for (const auto& entry : reader->lists[ModulationLists::modList])
                if (entry.source == source.get())
                    for (int v = 0; v < reader->numVoices; ++v)
                        if (auto* state = reader->voiceState (entry, v); state != nullptr && synth.getVoice (v)->isActive() && ! state->isDisplayState)
                        {
                            if (count)
                                marked += std::all_of (state->output.begin(), state->output.end(), [] (float x) { return x == -7.0f; }) ? 1 : 0;
                            else
                                std::fill (state->output.begin(), state->output.end(), -7.0f);
                        }

            return marked;
        };

        const auto chord = heldChord();
        juce::AudioBuffer<float> first, second;
        renderer.renderPrepared ({ options.sampleRate, 64, 0.05 }, chord, &first);
        markStates (false);
        renderer.renderPrepared (options, {}, &first);

        if (unread != nullptr)
            *unread = markStates (true);

        source->addLink (synth.params[MorvelAP::filterFreqIndex], 0.4f);
        source->addLink (synth.params[47], 0.5f);
        runMessageLoopFor (20);
        renderer.renderPrepared (options, {}, &second);

        return samplesOf (first, second);
    }
}

TEST (RenderCachesUnlinkedLfo, AVoiceNotShownLeavesItAndALinkMadeLaterHearsItWhereItWouldBe)
{
    ASSERT_TRUE (allTablesReady());
    int unread = 0;
    const auto [cached, plain] = renderWithAndWithoutCaches ([&unread] { return renderLfoLinkedLate (RenderCaches::areEnabled() ? &unread : nullptr); });

    // Two of the three notes are not shown: their LFO states rendered nothing.
    EXPECT_EQ (unread, 2);

    expectPlaysAsThePlainRender (cached, plain, "the unlinked LFO");
}

namespace
{
    /** Three held notes with 64-sample blocks while the aftertouch source is linked to nothing:
        0.05 s, then 0.15 s with the channel pressure moved, then, linked to the cutoff, 0.15 s
        more. The states of the voices not shown are marked after the first render, and how many
        of them nothing wrote into over the second is counted (when asked). A state left out of
        the unlinked blocks must play, once linked, the value of the pressure of that moment.
    */
    std::vector<float> renderMidiSourceLinkedLate (int* unread = nullptr)
    {
        PreparedSynth prepared (0.15, 64);
        auto& [renderer, options, synth] = prepared;
        synth.params[MorvelAP::unisonStackIndex]->setPlainValue (2.0f);
        synth.params[MorvelAP::filterMixIndex]->setPlainValue (100.0f);

        // The cutoff in the middle of its range, where the source moves it audibly (the built-in
        // filter LFO would move it too).
        synth.params[MorvelAP::filterLfoAmountIndex]->setPlainValue (0.0f);
        synth.params[MorvelAP::filterFreqIndex]->setNormalisedValue (0.4f, false, 0.0f);
        runMessageLoopFor (20);
        EXPECT_TRUE (renderer.waitForBackgroundWork());

        AutoMod* source = nullptr;

        {
            const auto reader = synth.modulation.readPublished();
            const auto* entry = reader->find (ModulationLists::midiList, MidiMod::aftertouch);

            if (entry == nullptr || entry->numLinks != 0)
            {
                ADD_FAILURE() << "no aftertouch source linked to nothing";
                return {};
            }

            source = entry->source;
        }

        // The aftertouch states of the voices not shown, their outputs marked: a render that writes one shows.
        const auto markStates = [&] (bool count)
        {
            const auto reader = synth.modulation.readPublished();
            const auto* entry = reader->find (ModulationLists::midiList, MidiMod::aftertouch);
            auto marked = 0;

            for (int v = 0; v < reader->numVoices; ++v)
                if (auto* state = reader->voiceState (*entry, v); state != nullptr && synth.getVoice (v)->isActive() && ! state->isDisplayState)
                {
                    if (count)
                        marked += ! state->output.empty() && std::all_of (state->output.begin(), state->output.end(), [] (float x) { return x == -7.0f; }) ? 1 : 0;
                    else
                        state->output.assign (state->output.size() + 1, -7.0f);
                }

            return marked;
        };

        juce::MidiMessageSequence pressure;
        pressure.addEvent (juce::MidiMessage::channelPressureChange (1, 90), 0.02);

        juce::AudioBuffer<float> first, second;
        renderer.renderPrepared ({ options.sampleRate, 64, 0.05 }, heldChord(), &first);
        markStates (false);
        renderer.renderPrepared (options, pressure, &first);

        if (unread != nullptr)
            *unread = markStates (true);

        source->addLink (synth.params[MorvelAP::filterFreqIndex], 0.4f);
        runMessageLoopFor (20);
        renderer.renderPrepared (options, {}, &second);

        return samplesOf (first, second);
    }
}

TEST (RenderCachesUnlinkedMidiSource, AVoiceNotShownLeavesItAndALinkMadeLaterHearsItsValueOfTheMoment)
{
    ASSERT_TRUE (allTablesReady());
    int unread = 0;
    const auto [cached, plain] = renderWithAndWithoutCaches ([&unread] { return renderMidiSourceLinkedLate (RenderCaches::areEnabled() ? &unread : nullptr); });

    // Two of the three notes are not shown: their aftertouch states rendered nothing.
    EXPECT_EQ (unread, 2);

    expectPlaysAsThePlainRender (cached, plain, "the unlinked aftertouch");
}

namespace
{
    /** A range edit of "Filter Freq" while the LFO holds the cutoff past an end: the end now plays
        another value, even where the cutoff never left that end.
    */
    struct RangeEditCase
    {
        const char* name;
        float cutoff;           // the knob's proportion before the LFO; below 0: as it starts
        float depth;            // the LFO's link to the cutoff
        bool unipolar;          // the LFO swings from 0 (bipolar: around 0)
        float newStart;         // the new mapping's bottom (its top is 300 Hz)
    };

    void PrintTo (const RangeEditCase& c, std::ostream* os)   { *os << c.name; }

    /** Three held notes with the case's LFO on the cutoff for 0.1 s, then the same after "Filter
        Freq" took another mapping (of the same kind: a function of its own, from newStart to
        300 Hz instead of 20 Hz to 20 kHz); 64-sample blocks.
    */
    std::vector<float> renderCutoffRemapped (const RangeEditCase& c)
    {
        PreparedSynth prepared (0.1, 64);
        auto& [renderer, options, synth] = prepared;
        synth.params[MorvelAP::unisonStackIndex]->setPlainValue (4.0f);
        synth.params[MorvelAP::filterMixIndex]->setPlainValue (100.0f);

        auto* cutoff = synth.params[MorvelAP::filterFreqIndex];

        if (c.cutoff >= 0.0f)
        {
            // The built-in filter LFO would pull the cutoff off its end.
            synth.params[MorvelAP::filterLfoAmountIndex]->setPlainValue (0.0f);
            cutoff->setNormalisedValue (c.cutoff, false, 0.0f);
        }

        auto source = synth.createMod (AutoMod::lfoType);

        if (auto* lfo = dynamic_cast<WaveGenMod*> (source.get()))
        {
            lfo->amp->setPlainValue (100.0f);
            lfo->freq->setPlainValue (8.0f);
            lfo->rangeParam->setNormalisedValue (c.unipolar ? 0.0f : 1.0f, false, 0.0f);
        }

        source->addLink (cutoff, c.depth);
        runMessageLoopFor (20);
        EXPECT_TRUE (renderer.waitForBackgroundWork());

        const auto chord = heldChord();
        juce::AudioBuffer<float> first, second;
        renderer.renderPrepared (options, chord, &first);

        const juce::NormalisableRange<float> squared (c.newStart, 300.0f,
            [] (float start, float end, float p) { return start + p * p * (end - start); },
            [] (float start, float end, float v) { return std::sqrt ((v - start) / (end - start)); });
        cutoff->setUnitRange (ParameterValueObject::unqMode, squared, 0, 0);
        runMessageLoopFor (20);
        renderer.renderPrepared (options, {}, &second);

        return samplesOf (first, second);
    }

    class RenderCachesRangeEdit : public RenderCachesCases<RangeEditCase> {};
}

TEST_P (RenderCachesRangeEdit, ACutoffPastAnEndPlaysTheNewMappingOfThatEnd)
{
    const auto& c = GetParam();
    expectCachedRenderPlaysAsThePlainOne ([&c] { return renderCutoffRemapped (c); }, c.name);
}

// The held cases keep the cutoff at one end from the first block to the last, the edit included.
INSTANTIATE_TEST_SUITE_P (Ends, RenderCachesRangeEdit, ::testing::Values (
    RangeEditCase { "pastBothEnds",      -1.0f,  3.0f, false, 20.0f },
    RangeEditCase { "heldPastTheTop",     1.0f,  3.0f, true,  20.0f },
    RangeEditCase { "heldPastTheBottom",  0.0f, -3.0f, true,  100.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    /** A chord struck again on the voices that played the last one, after it ended: the voices'
        velocity gain must follow the new velocity, and "Voice Gain"'s mapping when it moved.
    */
    struct RestrikeCase
    {
        const char* name;
        juce::uint8 velocity;       // of the second chord (the first is struck at 100)
        bool remapVoiceGain;        // "Voice Gain" takes another mapping between the chords
    };

    void PrintTo (const RestrikeCase& c, std::ostream* os)   { *os << c.name; }

    /** Three notes of 4 unison voices struck at 100 and let go at 0.02 s (5 ms release) in a
        0.1 s render, then struck again at the case's velocity for 0.05 s; 64-sample blocks.
    */
    std::vector<float> renderRestruck (const RestrikeCase& c)
    {
        PreparedSynth prepared (0.1, 64);
        auto& [renderer, options, synth] = prepared;
        synth.params[MorvelAP::unisonStackIndex]->setPlainValue (4.0f);
        synth.params[MorvelAP::releaseIndex]->setPlainValue (5.0f);
        runMessageLoopFor (20);
        EXPECT_TRUE (renderer.waitForBackgroundWork());

        const auto chord = [] (juce::uint8 velocity, bool letGo)
        {
            juce::MidiMessageSequence notes;

            for (auto note : { 48, 55, 64 })
            {
                notes.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0.0);

                if (letGo)
                    notes.addEvent (juce::MidiMessage::noteOff (1, note), 0.02);
            }

            return notes;
        };

        juce::AudioBuffer<float> first, second;
        renderer.renderPrepared (options, chord (100, true), &first);

        for (int v = 0; v < 3; ++v)
            EXPECT_FALSE (synth.getVoice (v)->isActive()) << "voice " << v << " still sounds";

        if (c.remapVoiceGain)
        {
            const juce::NormalisableRange<float> squared (-100.0f, 0.0f,
                [] (float start, float end, float p) { return start + p * p * (end - start); },
                [] (float start, float end, float v) { return std::sqrt ((v - start) / (end - start)); });
            synth.params[MorvelAP::voiceGainIndex]->setUnitRange (ParameterValueObject::unqMode, squared, 0, 0);
            runMessageLoopFor (20);
        }

        renderer.renderPrepared ({ options.sampleRate, 64, 0.05 }, chord (c.velocity, false), &second);

        // The second chord plays on the first chord's voices, which keep what they worked out.
        for (int v = 0; v < 3; ++v)
            EXPECT_TRUE (synth.getVoice (v)->isActive()) << "voice " << v << " is not playing the second chord";

        return samplesOf (first, second);
    }

    class RenderCachesRestrike : public RenderCachesCases<RestrikeCase> {};
}

TEST_P (RenderCachesRestrike, TheNextNoteOfAVoicePlaysItsGainAsThePlainRenderPlaysIt)
{
    const auto& c = GetParam();
    expectCachedRenderPlaysAsThePlainOne ([&c] { return renderRestruck (c); }, c.name);
}

INSTANTIATE_TEST_SUITE_P (Chords, RenderCachesRestrike, ::testing::Values (
    RestrikeCase { "sameVelocity",     100, false },
    RestrikeCase { "softer",           40,  false },
    RestrikeCase { "voiceGainRemapped", 100, true }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    /** The built-in filter LFO over a note and after it, in host blocks of one length: its rate
        and phase set anew before every block, or its cycle synced to a moving host position.
    */
    struct ProcessorLfoCase
    {
        const char* name;
        int blockSize;
        bool moves;         // "LFO Freq" and "LFO Phase" set anew before every block
        bool synced;        // "Sync" on, the host's position moving on with the blocks
    };

    void PrintTo (const ProcessorLfoCase& c, std::ostream* os)   { *os << c.name; }

    /** Puts the process's transport back to 120 BPM in 4/4 at position 0 for the tests after. */
    struct ProcessorLfoTransportReset
    {
        ~ProcessorLfoTransportReset()
        {
            synth_render::HostTransport fourFour (120.0, 4, 4);
            MySharedData::getInstance()->playHead.syncFromHost (&fourFour);
        }
    };

    /** What the host and the editors get of 0.2 s at 48 kHz, block after block, bit for bit: the
        samples, then for each block the cutoff's value as the host reads it and as the controls
        show it, and the filter LFO's display value, display phase and link amount. A note plays
        for the first 40 ms and its short release ends long before the render does, so the
        blocks after it have no voice. unread (when given) counts the blocks whose samples the
        processor's own LFO state left as they were, all but its last.
    */
    std::vector<float> renderProcessorLfo (const ProcessorLfoCase& c, int* unread = nullptr)
    {
        constexpr int totalSamples = 9600;
        const ProcessorLfoTransportReset transportReset;
        const auto numBlocks = (totalSamples + c.blockSize - 1) / c.blockSize;
        const auto noteOffBlock = 1920 / c.blockSize;

        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        synth->loadDefaultPresetOnPrepare = false;
        synth->prepareToPlay (48000.0, c.blockSize);

        auto& params = synth->params;
        params[MorvelAP::filterMixIndex]->setPlainValue (100.0f);
        params[MorvelAP::filterFreqIndex]->setNormalisedValue (0.4f, false, 0.0f);
        params[MorvelAP::filterLfoAmountIndex]->setPlainValue (100.0f);
        params[MorvelAP::releaseIndex]->setNormalisedValue (0.0f, false, 0.0f);

        auto& lfo = dynamic_cast<WaveGenMod&> (*synth->getFilterLFO());
        lfo.syncParam->setValue (c.synced ? 1.0f : 0.0f);
        runMessageLoopFor (20);

        synth_render::HostTransport transport (120.0, 4, 4);
        synth->setPlayHead (&transport);

        const auto* cutoff = params[MorvelAP::filterFreqIndex];
        AutoMod::ModState* lfoState = nullptr;
        int lfoLink = -1;

        {
            const auto& snap = synth->modulation.getPublished();

            for (const auto& entry : snap.lists[ModulationLists::modList])
                if (entry.source == &lfo)
                {
                    lfoState = entry.state;
                    lfoLink = entry.firstLink;
                }
        }

        if (lfoState == nullptr || lfoLink < 0)
        {
            ADD_FAILURE() << "no filter LFO in the list";
            return {};
        }

        std::vector<float> seen;
        auto samples = synth_render::play (*synth, numBlocks, c.blockSize, [&] (int b, juce::MidiBuffer& midi)
        {
            if (c.moves)
            {
                params[MorvelAP::filterLfoFreqIndex]->setPlainValue (0.5f + (float) (b % 7));
                params[MorvelAP::filterLfoPhaseIndex]->setPlainValue ((float) ((b * 53) % 360 - 180));
            }

            transport.info.setPpqPosition (0.3 + b * c.blockSize / 48000.0 * 2.0);

            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
            else if (b == noteOffBlock)
                midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);

            // Marked before the block: a render that writes a sample shows.
            std::fill (lfoState->output.begin(), lfoState->output.end(), -7.0f);
        },
        [&] (int)
        {
            const auto& vo = *cutoff->getValueObject();

            for (const auto x : { cutoff->getValue(), cutoff->getPlainValue(), vo.getBlockModOffset(), vo.displayModOffset.load(),
                                  lfo.getLastValue(), lfo.generator->getDisplayPhase(),
                                  synth->modulation.getPublished().linkAmounts[(size_t) lfoLink].load() })
                seen.push_back (x);

            if (unread != nullptr && lfoState->output.size() >= 2 && lfoState->output.front() == -7.0f)
                ++*unread;
        });

        synth->setPlayHead (nullptr);
        samples.insert (samples.end(), seen.begin(), seen.end());
        return samples;
    }

    class RenderCachesProcessorLfo : public RenderCachesCases<ProcessorLfoCase> {};
}

TEST_P (RenderCachesProcessorLfo, ItsLastValueAloneShowsAndPlaysAsTheWholeBlock)
{
    const auto& c = GetParam();
    int unread = 0;
    const auto [cached, plain] = renderWithAndWithoutCaches ([&c, &unread]
    {
        return renderProcessorLfo (c, RenderCaches::areEnabled() ? &unread : nullptr);
    });

    ASSERT_FALSE (plain.empty());
    EXPECT_GT (*std::max_element (plain.begin(), plain.end()), 0.01f) << "the note sounds";

    // Blocks of more than one sample: the processor's LFO worked out only their last one.
    if (c.blockSize > 1)
        EXPECT_GT (unread, 0);

    expectPlaysAsThePlainRender (cached, plain, c.name);
}

INSTANTIATE_TEST_SUITE_P (Blocks, RenderCachesProcessorLfo, ::testing::Values (
    ProcessorLfoCase { "oneSample",        1,   true,  false },
    ProcessorLfoCase { "odd",              37,  true,  false },
    ProcessorLfoCase { "of64",             64,  true,  false },
    ProcessorLfoCase { "of512",            512, true,  false },
    ProcessorLfoCase { "steadyOf64",       64,  false, false },
    ProcessorLfoCase { "syncedOdd",        37,  false, true },
    ProcessorLfoCase { "syncedMovingOf64", 64,  true,  true },
    ProcessorLfoCase { "syncedOf512",      512, false, true }),
    [] (const auto& info) { return std::string (info.param.name); });
