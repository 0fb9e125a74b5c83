#include "core/dsp/RenderCaches.h"
#include "framework/modulation/AudioMod.h"
#include "framework/modulation/WaveGenMod.h"
#include "support/MessageLoop.h"
#include "synth/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>

using namespace voice_test;

namespace
{
    /** Note 69 for 45 blocks with oscillator 1 alone, as a sine. */
    juce::AudioBuffer<float> playFirstOscillatorAlone (MorvelAP& synth)
    {
        // The oscillators' volumes are their parameters' (a voice reads them at every block);
        // voice parameter j is the synthesiser's j + 1.
        for (int k : { 1, 2 })
            synth.params[MorvelVoice::firstVolumeParam + k + 1]->setPlainValue (-100.0f);

        TestVoice voice (synth, 0);
        voice.getOscillator (0)->setWaveType (0);
        voice.start (69, 0.8f);
        return voice.render (45);
    }

    constexpr int oscillatorParam (int firstVoiceParam, int oscillator)    { return firstVoiceParam + oscillator + 1; }
}

//==============================================================================
TEST (MorvelVoiceOscillators, UnisonLayoutTable)
{
    struct Case { int count; std::vector<float> positions; };

    const Case cases[] = {
        { 1, { 0.0f } },
        { 2, { 0.0f, -1.0f } },
        { 3, { 0.0f, -1.0f, 1.0f } },
        { 4, { 0.0f, -0.5f, 0.5f, -1.0f } },
        { 9, { 0.0f, -0.25f, 0.25f, -0.5f, 0.5f, -0.75f, 0.75f, -1.0f, 1.0f } },
    };

    constexpr float detune = 30.0f;

    for (const auto& c : cases)
    {
        std::array<VoiceUnisonEntry, MorvelVoice::maxUnison> entries {};
        MorvelVoice::layoutUnison (entries.data(), c.count, detune, 0.0f);

        for (int i = 0; i < c.count; ++i)
        {
            EXPECT_FLOAT_EQ (entries[(size_t) i].pan, c.positions[(size_t) i]) << c.count << " " << i;
            EXPECT_FLOAT_EQ (entries[(size_t) i].ratio, std::exp2 (c.positions[(size_t) i] * detune / 1200.0f)) << c.count << " " << i;
        }
    }

    // Gravity 100 pulls a voice at 0.5 to 0.5^11 of the detune, keeping its place.
    std::array<VoiceUnisonEntry, MorvelVoice::maxUnison> entries {};
    MorvelVoice::layoutUnison (entries.data(), 4, detune, 100.0f);
    EXPECT_FLOAT_EQ (entries[2].pan, 0.5f);
    EXPECT_FLOAT_EQ (entries[2].ratio, std::exp2 (std::pow (0.5f, 11.0f) * detune / 1200.0f));
    EXPECT_FLOAT_EQ (entries[3].ratio, std::exp2 (-detune / 1200.0f));
}

TEST (MorvelVoiceOscillators, SoftClampKeepsTheMiddleAndRoundsTheEnds)
{
    const std::pair<float, float> cases[] = {
        { -0.5f, 0.0f }, { 0.0f, 0.0f }, { 0.01f, (2.0f - 0.5f) * 0.0001f / 0.02f }, { 0.02f, 0.02f },
        { 0.5f, 0.5f }, { 0.98f, 0.98f }, { 0.99f, 1.0f - (2.0f - 0.5f) * 0.0001f / 0.02f }, { 1.0f, 1.0f },
        { 3.0f, 1.0f }, { std::nanf (""), 0.0f },
    };

    for (const auto& [x, expected] : cases)
        EXPECT_NEAR (MorvelVoice::softClamp (x), expected, 1.0e-6f) << x;
}

TEST (MorvelVoiceOscillators, SlewLimitMovesAtMostOneStepPerSampleAndKeepsItsState)
{
    float samples[] = { 1.0f, 1.0f, 1.0f, -1.0f, 0.35f };
    float state = 0.0f;
    MorvelVoice::limitSlewRate (samples, 5, 0.25f, state);

    const float expected[] = { 0.25f, 0.5f, 0.75f, 0.5f, 0.35f };

    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (samples[i], expected[i]) << i;

    EXPECT_FLOAT_EQ (state, 0.35f);
}

TEST (MorvelVoiceOscillators, PhasesStayInsideTheTableWhicheverWayTheyRun)
{
    const struct { double phase, increment; int n; double expected; } cases[] = {
        { 0.0, 10.0, 100, 1000.0 },
        { 2000.0, 10.0, 10, 52.0 },
        { 10.0, -3.0, 10, 2028.0 },
        { 0.0, -2048.5, 3, 2046.5 },
        { 100.0, 100.0, 50, 1004.0 },
        { 2047.0, 1.0, 1, 0.0 },
        { 5.0, std::numeric_limits<double>::quiet_NaN(), 10, 0.0 },
        { 5.0, std::numeric_limits<double>::infinity(), 10, 0.0 },
        { 0.0, 2048.0, 1, 0.0 },
        { 2.0, 1023.75, 4, 1.0 },
        { 2047.5, 2048.0, 1, 2047.5 },
    };

    for (const auto& c : cases)
    {
        const auto phase = MorvelVoice::advancePhase (c.phase, c.increment, c.n);
        EXPECT_NEAR (phase, c.expected, 1.0e-9) << c.phase << " " << c.increment;
        EXPECT_GE (phase, 0.0);
        EXPECT_LT (phase, 2048.0);
    }
}

TEST (MorvelVoiceOscillators, GlideSnapsBelowOneThousandthAndMovesAtTheVoicesRate)
{
    auto synth = makeSynth();
    TestVoice voice (*synth, 0);
    voice.setGlideRate (100.0f);
    voice.start (60, 0.8f);

    voice.setGlideOffset (0.0005f, 0.0f);
    voice.updatePitchAndShape (block);
    EXPECT_EQ (voice.getGlideOffset(), 0.0f);

    // 100 semitones a second over 480 samples at 48 kHz: one semitone, never past the note.
    voice.setGlideOffset (-4.0f, 0.0f);
    voice.updatePitchAndShape (block);
    EXPECT_NEAR (voice.getGlideOffset(), -3.0f, 1.0e-5f);
    EXPECT_NEAR (voice.getCurrentPitchOffset(), -3.0f, 1.0e-5f);

    voice.setGlideOffset (0.5f, 0.0f);
    voice.updatePitchAndShape (block);
    EXPECT_EQ (voice.getGlideOffset(), 0.0f);

    // At twice the rate the same block is half the time.
    voice.setCurrentSampleRate (96000.0);
    voice.setGlideOffset (-4.0f, 0.0f);
    voice.updatePitchAndShape (block);
    EXPECT_NEAR (voice.getGlideOffset(), -3.5f, 1.0e-5f);
}

TEST (MorvelVoiceOscillators, TheRenderRequestCarriesToneOvertonesSkewSpreadAndFocus)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    synth->params[oscillatorParam (MorvelVoice::firstToneParam, 1)]->setPlainValue (12.0f);
    synth->params[oscillatorParam (MorvelVoice::firstOvertonesParam, 1)]->setPlainValue (25.0f);
    synth->params[oscillatorParam (MorvelVoice::firstSkewParam, 1)]->setPlainValue (-50.0f);
    synth->params[MorvelVoice::unisonSpreadParam + 1]->setPlainValue (40.0f);
    synth->params[MorvelVoice::unisonFocusParam + 1]->setPlainValue (70.0f);

    TestVoice voice (*synth, 0);
    voice.start (69, 0.8f);
    runOnAudioThread ([&]
    {
        voice.updatePitchAndShape (block);
        voice.processModulation (block);
        voice.applyPitchAndShape (block);
        voice.renderOscillator (1, block);
    });

    const auto& r = voice.getRenderRequest();
    EXPECT_FLOAT_EQ (r.pitchRatio, 2.0f);
    EXPECT_FLOAT_EQ (r.overtoneLevel, 4.5f);
    EXPECT_FLOAT_EQ (r.position, 0.25f);
    EXPECT_FLOAT_EQ (r.spread, 0.4f);
    EXPECT_NEAR (r.focus, 0.7f, 1.0e-5f);
    EXPECT_NEAR (r.baseIncrement, 2048.0f * 440.0f / 48000.0f, 1.0e-4f);
    EXPECT_NEAR (r.increment, 2048.0 * 440.0 / 48000.0, 1.0e-6);
    EXPECT_EQ (r.pitchMod, nullptr);
    EXPECT_EQ (r.feedbackSmoothing, 1.0f);
}

TEST (MorvelVoiceOscillators, HeldValuesThatMoveAreHeardInTheNextBlock)
{
    // A held note's oscillator volume, pan, tone and pitch are converted again only when they
    // move: every move, and an edit of the pan's range, must still reach the very next block.
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    TestVoice voice (*synth, 0);
    voice.start (69, 0.8f);

    const auto renderBlock = [&]
    {
        runOnAudioThread ([&]
        {
            voice.updatePitchAndShape (block);
            voice.processModulation (block);
            voice.applyPitchAndShape (block);
            voice.renderOscillator (1, block);
        });
    };

    const auto param = [&] (int first) { return synth->params[oscillatorParam (first, 1)]; };
    const auto panProportion = [&] (float pan) { return param (MorvelVoice::firstOscPanParam)->getValueObject()->getCurrentRange().convertTo0to1 (pan); };

    renderBlock();
    renderBlock();

    param (MorvelVoice::firstVolumeParam)->setPlainValue (-6.0f);
    renderBlock();
    EXPECT_FLOAT_EQ (voice.getOscillator (1)->getVolume(), std::pow (10.0f, -6.0f / 20.0f));

    param (MorvelVoice::firstVolumeParam)->setPlainValue (-100.0f);
    renderBlock();
    EXPECT_EQ (voice.getOscillator (1)->getVolume(), 0.0f);

    param (MorvelVoice::firstOscPanParam)->setPlainValue (30.0f);
    renderBlock();
    const auto pan = voice.getModulatedValue (MorvelVoice::firstOscPanParam + 1);
    EXPECT_FLOAT_EQ (voice.getOscillator (1)->getPan(), panProportion (pan));
    EXPECT_GT (voice.getOscillator (1)->getPan(), 0.5f);

    param (MorvelVoice::firstOscPanParam)->getValueObject()->setSkew (2.0);
    renderBlock();
    EXPECT_FLOAT_EQ (voice.getOscillator (1)->getPan(),
                     panProportion (voice.getModulatedValue (MorvelVoice::firstOscPanParam + 1)));

    param (MorvelVoice::firstToneParam)->setPlainValue (7.0f);
    renderBlock();
    EXPECT_FLOAT_EQ (voice.getRenderRequest().pitchRatio, std::exp2 (7.0f / 12.0f));

    param (MorvelVoice::firstSemiParam)->setPlainValue (5.0f);
    renderBlock();
    EXPECT_NEAR (voice.getRenderRequest().increment, 2048.0 * 440.0 * std::exp2 (5.0 / 12.0) / 48000.0, 1.0e-6);
}

TEST (MorvelVoiceOscillators, AHeldNotesSetUpFollowsEveryEditAsThePlainRenderDoes)
{
    // A held note's oscillators play their last block's set-up again while nothing it is worked
    // out from moves. Each edit below, made while the note holds (and a second one two blocks
    // later), must be played from the next block exactly as the plain render plays it.
    struct Edit
    {
        const char* name;
        std::function<void (MorvelAP&, TestVoice&)> edit, later;
        std::function<void (MorvelAP&, TestVoice&)> before {};     // what the edit needs set up before the note
    };

    const auto setParam = [] (int voiceParam, float value)
    {
        return [voiceParam, value] (MorvelAP& synth, TestVoice&) { synth.params[voiceParam + 1]->setPlainValue (value); };
    };

    const auto bendBy = [] (TestVoice& voice, double semitones)
    {
        auto note = voice.getCurrentlyPlayingNote();
        note.totalPitchbendInSemitones = semitones;
        voice.setNote (note);
    };

    // Oscillator 2 synced (its tone above its pitch) two octaves up at 56,320 Hz moves 64 table
    // samples a sample: every block of 480 ends on a whole cycle, and the next starts its voices
    // again. A starting synced voice works out from the note's own increment whether it cross-fades
    // its resets, which it does at this note and not an octave below. A glide that holds (a rate
    // of 0) makes up for a move of the rate or of the note: the oscillators' increments stay those
    // of the block before, bit for bit, and only the rate or the note's pitch has moved.
    constexpr auto syncRate = 56320.0;
    const auto restartingSync = [] (MorvelAP& synth, TestVoice& voice)
    {
        voice.setCurrentSampleRate (syncRate);
        voice.setGlideRate (0.0f);
        synth.params[MorvelVoice::firstOctaveParam + 3]->setPlainValue (2.0f);
        synth.params[MorvelVoice::firstToneParam + 3]->setPlainValue (24.0f);
    };

    const auto stillRestarting = [] (MorvelAP&, TestVoice& voice)
    {
        const auto& request = voice.getRenderRequest();
        EXPECT_EQ (request.increment, 64.0) << "oscillator 2's increment held";
        EXPECT_EQ (request.ownerPhase, 0.0) << "its blocks start its voices again";
    };

    // Oscillator 2 bending its own Semi through a follower of itself feeds back inside its render;
    // the link removed, the feedback ends at once while its pitch offsets were zeros throughout.
    auto feedbackFollower = std::make_shared<AudioMod*> (nullptr);
    const auto feedingBack = [feedbackFollower] (MorvelAP& synth, TestVoice&)
    {
        *feedbackFollower = addOscillatorFollower (synth, 2, 60.0f, 20.0f);
        linkFollower (synth, **feedbackFollower, MorvelVoice::firstSemiParam + 2);
        synth.updateAudioTaps();
    };

    // The pan sits a hair below the top, which its old range and its new one (the bottom raised)
    // share: it plays the same value (the same bits), which the new range places a rounding apart.
    constexpr auto panBelowTop = 0x1.8ffffcp+6f;        // 99.9999847
    const auto panBelowTheTop = [] (MorvelAP& synth, TestVoice&) { synth.params[MorvelVoice::firstOscPanParam + 3]->setPlainValue (panBelowTop); };
    const auto bottomRaised = [] (MorvelAP& synth, TestVoice&)
    {
        auto* pan = synth.params[MorvelVoice::firstOscPanParam + 3]->getValueObject();
        const auto proportion = pan->getNormalisedValue();
        const auto oldRange = pan->getCurrentRange();
        pan->setRange (-50.0f, 100.0f);
        const auto& newRange = pan->getCurrentRange();
        const auto value = oldRange.convertFrom0to1 (proportion);
        const auto bits = [] (float x) { return std::bit_cast<std::uint32_t> (x); };

        EXPECT_EQ (bits (value), bits (newRange.convertFrom0to1 (proportion))) << "the pan plays the same value";
        EXPECT_NE (bits (oldRange.convertTo0to1 (value)), bits (newRange.convertTo0to1 (value))) << "placed elsewhere";
    };

    const Edit edits[] = {
        { "volume",      setParam (MorvelVoice::firstVolumeParam + 2, -6.0f), {} },
        { "pan",         setParam (MorvelVoice::firstOscPanParam + 2, 30.0f), {} },
        { "pan range",   [] (MorvelAP& synth, TestVoice&) { synth.params[MorvelVoice::firstOscPanParam + 3]->getValueObject()->setSkew (2.0); }, {} },
        { "tone",        setParam (MorvelVoice::firstToneParam + 2, 7.0f), {} },
        { "skew",        setParam (MorvelVoice::firstSkewParam + 2, 40.0f), {} },
        { "overtones",   setParam (MorvelVoice::firstOvertonesParam + 2, 30.0f), {} },
        { "phase",       setParam (MorvelVoice::firstPhaseParam + 2, 90.0f), {} },
        { "octave",      setParam (MorvelVoice::firstOctaveParam + 1, -1.0f), {} },
        { "semi",        setParam (MorvelVoice::firstSemiParam + 2, 5.0f), {} },
        { "fine",        setParam (MorvelVoice::firstFineParam, 25.0f), {} },
        { "stack",       setParam (MorvelVoice::unisonStackParam, 5.0f), {} },
        { "spread",      setParam (MorvelVoice::unisonSpreadParam, 20.0f), {} },
        { "focus",       setParam (MorvelVoice::unisonFocusParam, 20.0f), {} },
        { "drift",       setParam (MorvelVoice::unisonDriftParam, 80.0f), {} },
        { "clarity",     setParam (MorvelVoice::unisonClarityParam, 20.0f), {} },
        { "glide",       [] (MorvelAP&, TestVoice& voice) { voice.setGlideOffset (2.0f, 0.0f); }, {} },
        { "rate",        [] (MorvelAP&, TestVoice& voice) { voice.setCurrentSampleRate (44100.0); }, {} },
        { "bend",        [bendBy] (MorvelAP&, TestVoice& voice) { bendBy (voice, 0.5); }, {} },
        // The increments held: what else the rate or the note's pitch moves must still be heard.
        { "rate, the increments held", [] (MorvelAP&, TestVoice& voice)
                                       {
                                           voice.setCurrentSampleRate (2 * syncRate);
                                           voice.setGlideOffset (12.0f, 0.0f);
                                       }, stillRestarting, restartingSync },
        { "bend, the increments held", [bendBy] (MorvelAP&, TestVoice& voice)
                                       {
                                           bendBy (voice, -12.0);
                                           voice.setGlideOffset (12.0f, 0.0f);
                                       }, stillRestarting, restartingSync },
        { "feedback ends", [feedbackFollower] (MorvelAP&, TestVoice& voice)
                           {
                               EXPECT_NE (voice.getFeedback (2).smoothed, 0.0f) << "fed back until now";
                               (*feedbackFollower)->removeAllLinks();
                           }, {}, feedingBack },
        { "pan range, the pan's value held", bottomRaised, {}, panBelowTheTop },
        { "another note", [] (MorvelAP&, TestVoice& voice) { voice.noteStopped (false); voice.start (72, 0.8f); }, {} },
        // Struck again from silence the levels start at their targets: a volume moved later
        // slides from there, as in the plain render.
        { "struck again", [] (MorvelAP&, TestVoice& voice) { voice.noteStopped (false); voice.start (69, 0.8f); },
                          setParam (MorvelVoice::firstVolumeParam + 2, -12.0f) },
    };

    const auto tables = managerWithTables ({ 0, 4 });

    struct Played
    {
        juce::AudioBuffer<float> audio;
        OscillatorRenderRequest request;
    };

    const auto play = [&] (const Edit& e, bool caches)
    {
        const RenderCaches::ScopedSetting setting (caches);
        auto synth = makeSynth();
        synth->params[MorvelVoice::unisonStackParam + 1]->setPlainValue (3.0f);
        synth->params[MorvelVoice::firstOscPanParam + 3]->setPlainValue (-40.0f);

        TestVoice voice (*synth, 0);
        voice.setGlideRate (30.0f);

        if (e.before)
            e.before (*synth, voice);

        voice.start (69, 0.8f);

        Played played;
        played.audio.setSize (2, 12 * block);
        played.audio.clear();

        runOnAudioThread ([&]
        {
            for (int b = 0; b < 12; ++b)
            {
                if (b == 6)
                    e.edit (*synth, voice);

                if (b == 8 && e.later)
                    e.later (*synth, voice);

                voice.renderNextBlock (played.audio, b * block, block);
            }
        });

        played.request = voice.getRenderRequest();
        return played;
    };

    for (const auto& e : edits)
    {
        const auto cached = play (e, true);
        const auto plain = play (e, false);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < cached.audio.getNumSamples(); ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (cached.audio.getSample (ch, i)),
                           std::bit_cast<std::uint32_t> (plain.audio.getSample (ch, i))) << e.name << " channel " << ch << " sample " << i;

        const auto& a = cached.request;
        const auto& b = plain.request;
        EXPECT_EQ (a.unisonCount, b.unisonCount) << e.name;
        EXPECT_EQ (a.masterStart, b.masterStart) << e.name;
        EXPECT_EQ (a.increment, b.increment) << e.name;
        EXPECT_EQ (a.baseIncrement, b.baseIncrement) << e.name;
        EXPECT_EQ (a.pitchRatio, b.pitchRatio) << e.name;
        EXPECT_EQ (a.overtoneLevel, b.overtoneLevel) << e.name;
        EXPECT_EQ (a.position, b.position) << e.name;
        EXPECT_EQ (a.focus, b.focus) << e.name;
        EXPECT_EQ (a.spread, b.spread) << e.name;
        EXPECT_EQ (a.drift, b.drift) << e.name;
        EXPECT_EQ (a.levelOffset, b.levelOffset) << e.name;
        EXPECT_EQ (a.feedbackAmount, b.feedbackAmount) << e.name;
        EXPECT_EQ (a.feedbackSmoothing, b.feedbackSmoothing) << e.name;
    }
}

TEST (MorvelVoiceOscillators, AudioRatePitchValuesAddOnlyTheirModulation)
{
    // Oscillator 1 a fifth up, its "Semi" followed at audio rate (with no depth) from
    // oscillator 2: the note must stay a fifth up, not count the fifth twice.
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    synth->params[oscillatorParam (MorvelVoice::firstSemiParam, 0)]->setPlainValue (7.0f);
    linkFollower (*synth, *addOscillatorFollower (*synth, 1, 0.0f), MorvelVoice::firstSemiParam);
    runMessageLoopFor (20);

    const auto out = playFirstOscillatorAlone (*synth);
    EXPECT_NEAR (peakFrequency (out.getReadPointer (0, 4800), 16384, rate), 440.0 * std::exp2 (7.0 / 12.0), 1.0);
}

TEST (MorvelVoiceOscillators, StalePitchValuesOfARemovedLinkAddNothing)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    auto& semi = *synth->params[oscillatorParam (MorvelVoice::firstSemiParam, 0)]->getValueObject();
    semi.prepareModulationBuffers();

    // Values left from a follower that is gone: an octave above the base.
    juce::FloatVectorOperations::fill (semi.modOutput.get(), 12.0f, semi.modCapacity);
    semi.modApplied = true;

    const auto out = playFirstOscillatorAlone (*synth);
    EXPECT_NEAR (peakFrequency (out.getReadPointer (0, 4800), 16384, rate), 440.0, 0.5);
}

TEST (MorvelVoiceOscillators, TheUnisonIsLaidOutAtTheDetunesOwnValueWhateverModulatesIt)
{
    // The layout spreads the stack by "Unison Detune" as the knob stands; what modulates the
    // detune bends the voices' pitches per sample instead. A held chord rendered by the
    // synthesiser, an LFO on the detune, and the knob moved between blocks.
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    synth->params[MorvelAP::unisonStackIndex]->setPlainValue (5.0f);
    synth->params[MorvelAP::unisonGravityIndex]->setPlainValue (30.0f);

    auto lfo = synth->createMod (AutoMod::lfoType);

    if (auto* wave = dynamic_cast<WaveGenMod*> (lfo.get()))
    {
        wave->amp->setPlainValue (100.0f);
        wave->freq->setPlainValue (3.0f);
    }

    lfo->addLink (synth->params[MorvelAP::unisonDetuneIndex], 0.8f);
    runMessageLoopFor (20);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);

    for (const auto detune : { 30.0f, 65.0f })
    {
        auto* knob = synth->params[MorvelAP::unisonDetuneIndex];
        knob->setPlainValue (detune);

        runOnAudioThread ([&]
        {
            for (int b = 0; b < 4; ++b)
            {
                midi.clear();

                if (detune == 30.0f && b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

                buffer.clear();
                synth->processBlock (buffer, midi);
            }
        });

        // The knob as it stands: its proportion in its range (its plain value shows the block's
        // modulation of the processor's own sources).
        const auto cents = knob->getCurrentRange().convertFrom0to1 (juce::jlimit (0.0f, 1.0f, knob->getValueObject()->getNormalisedValue()));
        ASSERT_NEAR (cents, detune, 1.0e-3f);

        auto* voice = synth->getVoice (0);
        ASSERT_TRUE (voice->isActive());
        ASSERT_GT (std::abs (voice->getModulatedValue (MorvelVoice::unisonDetuneParam) - cents), 1.0f);     // the LFO moves it

        std::array<VoiceUnisonEntry, MorvelVoice::maxUnison> expected {};
        MorvelVoice::layoutUnison (expected.data(), 5, cents, 30.0f);

        for (int j = 0; j < 5; ++j)
            EXPECT_NEAR (voice->getUnisonEntries()[(size_t) j].ratio, expected[(size_t) j].ratio, 1.0e-6f) << "detune " << detune << ", voice " << j;
    }
}

TEST (MorvelVoiceOscillators, ShapeSettingsMovedOnTheGeneratorAreHandedBackAtTheNextBlock)
{
    // A voice hands its oscillators their overtones, tone and skew at every block, and only the
    // ones the generator does not hold already: a generator moved in between (by its editor, a
    // loaded state) must be given the voice's value again, each setting on its own.
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    synth->params[oscillatorParam (MorvelVoice::firstToneParam, 1)]->setPlainValue (7.0f);
    synth->params[oscillatorParam (MorvelVoice::firstOvertonesParam, 1)]->setPlainValue (25.0f);
    synth->params[oscillatorParam (MorvelVoice::firstSkewParam, 1)]->setPlainValue (-50.0f);

    TestVoice voice (*synth, 0);
    voice.start (69, 0.8f);
    auto& osc = *voice.getOscillator (1);

    const auto shows = [&osc] (float tone, float overtones, float skew)
    {
        return osc.getToneOffset() == tone && osc.getTableParameter() == overtones && osc.getSkew() == skew;
    };

    // Looked at once the voice has handed them over, and again after the block is played (the
    // generator sets what it plays as well).
    bool handedOver = false;

    const auto renderBlock = [&]
    {
        runOnAudioThread ([&]
        {
            voice.updatePitchAndShape (block);
            voice.processModulation (block);
            voice.applyPitchAndShape (block);
            handedOver = shows (7.0f, 25.0f, -0.5f);
            voice.renderOscillator (1, block);
        });
    };

    renderBlock();
    ASSERT_TRUE (handedOver);
    ASSERT_TRUE (shows (7.0f, 25.0f, -0.5f));

    const struct { const char* name; std::function<void()> move; } cases[] = {
        { "tone",      [&osc] { osc.setToneOffset (-3.0f); } },
        { "overtones", [&osc] { osc.setTableParameter (80.0f); } },
        { "skew",      [&osc] { osc.setSkew (0.75f); } },
        { "all three", [&osc] { osc.setToneOffset (1.0f); osc.setTableParameter (0.0f); osc.setSkew (-1.0f); } },
    };

    for (const auto& c : cases)
    {
        c.move();
        ASSERT_FALSE (shows (7.0f, 25.0f, -0.5f)) << c.name;

        renderBlock();
        EXPECT_TRUE (handedOver) << c.name;
        EXPECT_TRUE (shows (7.0f, 25.0f, -0.5f)) << c.name;
        EXPECT_FLOAT_EQ (osc.getPitchRatio(), std::exp2 (7.0f / 12.0f)) << c.name;
        EXPECT_FLOAT_EQ (voice.getRenderRequest().pitchRatio, std::exp2 (7.0f / 12.0f)) << c.name;
    }
}

TEST (MorvelVoiceOscillators, AfterEveryBlockItsGeneratorsShowTheShapeTheBlockPlayed)
{
    // A voice hands its oscillators their skew and tone before every block and renders them at
    // the position and ratio worked out from the same values: the generators' pictures show what
    // each block played, for skews and tones that come back bit for bit from the position and the
    // ratio and for those that do not (-0.48 and -7).
    const auto tables = managerWithTables ({ 0, 4 });
    struct Case { float skewPercent, semitones; };

    for (const auto c : { Case { 0.0f, 0.0f }, Case { -48.0f, 0.0f }, Case { 0.0f, -7.0f }, Case { 37.0f, 5.0f } })
    {
        auto synth = makeSynth();

        for (int k = 0; k < MorvelVoice::numOscillators; ++k)
        {
            synth->params[oscillatorParam (MorvelVoice::firstSkewParam, k)]->setPlainValue (c.skewPercent);
            synth->params[oscillatorParam (MorvelVoice::firstToneParam, k)]->setPlainValue (c.semitones);
        }

        TestVoice voice (*synth, 0);
        voice.start (69, 0.8f);

        struct Shown { float position, playedPosition, ratio, playedRatio; };
        std::vector<Shown> shown;

        runOnAudioThread ([&]
        {
            for (int b = 0; b < 3; ++b)
            {
                voice.updatePitchAndShape (block);
                voice.processModulation (block);
                voice.applyPitchAndShape (block);

                for (int k = 0; k < MorvelVoice::numOscillators; ++k)
                {
                    voice.renderOscillator (k, block);
                    const auto& osc = *voice.getOscillator (k);
                    const auto& played = voice.getRenderRequest();
                    shown.push_back ({ (osc.getSkew() + 1.0f) * 0.5f, played.position, osc.getPitchRatio(), played.pitchRatio });
                }
            }
        });

        ASSERT_EQ (shown.size(), 9u);

        for (const auto& s : shown)
        {
            EXPECT_EQ (s.position, s.playedPosition) << "skew " << c.skewPercent;
            EXPECT_EQ (s.ratio, s.playedRatio) << "tone " << c.semitones;
        }
    }
}
