// A held note's oscillator curves (clarity, spread, volume, pan) settle on one value each, and a
// voice plays a settled block's values again while nothing they come from moves. Each case holds
// a note until its curves have settled, moves one thing they come from, and plays on: with the
// render caches and without them (RenderCaches), the voice must play the same samples and hand its
// oscillators the same level, place and phase, bit for bit.

#include "support/MessageLoop.h"
#include "support/RenderBothWays.h"
#include "synth/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace voice_test;

namespace
{
    struct HeldCurveMove
    {
        const char* name;
        std::function<void (MorvelAP&, TestVoice&)> move;     // what moves after the curves settled
    };

    void PrintTo (const HeldCurveMove& c, std::ostream* os)   { *os << c.name; }

    /** A value the host sets. */
    auto hostSets (int processorParam, float plain)
    {
        return [processorParam, plain] (MorvelAP& synth, TestVoice&) { synth.params[processorParam]->setPlainValue (plain); };
    }

    /** The samples of a render, then each oscillator's volume, pan and phase angle as handed over. */
    void append (std::vector<float>& trace, const juce::AudioBuffer<float>& samples, const TestVoice& voice)
    {
        for (int ch = 0; ch < samples.getNumChannels(); ++ch)
            trace.insert (trace.end(), samples.getReadPointer (ch), samples.getReadPointer (ch) + samples.getNumSamples());

        for (int k = 0; k < MorvelVoice::numOscillators; ++k)
        {
            const auto osc = voice.getOscillator (k);
            trace.insert (trace.end(), { osc->getVolume(), osc->getPan(), osc->getPhaseAngleTarget() });
        }
    }

    /** A note on three sounding oscillators of four unison voices, the first panned right, held
        for eight blocks; the case's move; eight blocks more.
    */
    std::vector<float> renderHeld (const HeldCurveMove& c)
    {
        auto synth = makeSynth();

        for (int k = 0; k < MorvelVoice::numOscillators; ++k)
            synth->params[MorvelAP::firstOscVolumeIndex + k]->setPlainValue (-3.0f);

        synth->params[MorvelAP::firstOscPanIndex]->setPlainValue (50.0f);
        synth->params[MorvelAP::unisonStackIndex]->setPlainValue (4.0f);

        TestVoice voice (*synth, 0);
        voice.start (60, 0.8f);

        std::vector<float> trace;
        append (trace, voice.render (8), voice);
        c.move (*synth, voice);
        append (trace, voice.render (8), voice);
        return trace;
    }

    class HeldOscillatorCurves : public ::testing::TestWithParam<HeldCurveMove> {};
}

TEST_P (HeldOscillatorCurves, AMoveAfterTheyHaveSettledPlaysAsThePlainRender)
{
    const auto tables = managerWithTables ({ 0, 4 });
    const auto& c = GetParam();
    const auto [cached, plain] = renderWithAndWithoutCaches ([&c] { return renderHeld (c); });

    ASSERT_FALSE (plain.empty());
    expectPlaysAsThePlainRender (cached, plain, c.name);
}

INSTANTIATE_TEST_SUITE_P (Moves, HeldOscillatorCurves, ::testing::Values (
    HeldCurveMove { "clarity",  hostSets (MorvelAP::unisonClarityIndex, 20.0f) },
    HeldCurveMove { "spread",   hostSets (MorvelAP::unisonSpreadIndex, 35.0f) },
    HeldCurveMove { "volume",   hostSets (MorvelAP::firstOscVolumeIndex + 1, -12.0f) },
    HeldCurveMove { "pan",      hostSets (MorvelAP::firstOscPanIndex + 2, -40.0f) },
    HeldCurveMove { "phase",    hostSets (MorvelAP::firstPhaseIndex, 120.0f) },
    HeldCurveMove { "panRange", [] (MorvelAP& synth, TestVoice&)
    {
        // A wider range under the same plain value: the oscillator's place is another proportion.
        auto* pan = synth.params[MorvelAP::firstOscPanIndex];
        pan->setUnitRange (ParameterValueObject::unqMode, juce::NormalisableRange<float> (-200.0f, 200.0f), 0, 0);
        pan->setPlainValue (50.0f);
        runMessageLoopFor (20);
    } },
    HeldCurveMove { "followerOnVolume", [] (MorvelAP& synth, TestVoice&)
    {
        linkFollower (synth, *addOscillatorFollower (synth, 2, 80.0f), MorvelVoice::firstVolumeParam);
        synth.updateAudioTaps();        // the followed oscillator renders first, as every block orders them
    } },
    HeldCurveMove { "rateUnderAClarityStillFollowing", [] (MorvelAP& synth, TestVoice& voice)
    {
        // The clarity follows its target by a fixed part of the way per block and stops a few
        // steps short of it, where that part rounds away: thousands of blocks of one sample
        // take it there. At another rate the part is another, and it moves on.
        synth.params[MorvelAP::unisonClarityIndex]->setPlainValue (70.0f);
        juce::AudioBuffer<float> out (2, 1);

        runOnAudioThread ([&]
        {
            for (int b = 0; b < 12000; ++b)
                voice.renderNextBlock (out, 0, 1);
        });

        voice.setCurrentSampleRate (rate / 2.0);
    } },
    HeldCurveMove { "stackUnderASettledClarity", [] (MorvelAP& synth, TestVoice& voice)
    {
        // The clarity settles (thousands of one-sample blocks), and its gain stays in the unison
        // entries from block to block; then more voices are laid out, each at its own gain of 1
        // until a block hands it the clarity's.
        juce::AudioBuffer<float> out (2, 1);

        runOnAudioThread ([&]
        {
            for (int b = 0; b < 12000; ++b)
                voice.renderNextBlock (out, 0, 1);
        });

        synth.params[MorvelAP::unisonStackIndex]->setPlainValue (7.0f);
    } },
    HeldCurveMove { "restartedFromSilenceThenMoved", [] (MorvelAP& synth, TestVoice& voice)
    {
        // Struck again from silence the level starts at its target, and only then does it slew.
        voice.noteStopped (false);
        voice.start (60, 0.8f);
        voice.render (2);
        synth.params[MorvelAP::firstOscVolumeIndex]->setPlainValue (-20.0f);
    } }),
    [] (const auto& info) { return std::string (info.param.name); });
