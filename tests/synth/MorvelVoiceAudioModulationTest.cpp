#include "framework/modulation/AudioMod.h"
#include "support/MessageLoop.h"
#include "support/RenderBothWays.h"
#include "synth/VoiceTestSupport.h"

#include <gtest/gtest.h>

using namespace voice_test;

//==============================================================================
TEST (MorvelVoiceAudioModulation, AnOscillatorOnItsOwnSemiFeedsBack1500CentsAtFullDepth)
{
    auto synth = makeSynth();
    auto* follower = addOscillatorFollower (*synth, 0, 100.0f, 0.0f);
    linkFollower (*synth, *follower, MorvelVoice::firstSemiParam);

    TestVoice voice (*synth, 0);
    voice.start (60, 0.8f);
    runOnAudioThread ([&] { voice.prepareFeedbackModulation (block); });

    // With a time of 0 the smoothed amount reaches the raw amount within the block.
    EXPECT_FLOAT_EQ (voice.getFeedback (0).raw, 1500.0f);
    EXPECT_FLOAT_EQ (voice.getFeedback (0).smoothed, 1500.0f);
    EXPECT_EQ (voice.getFeedback (1).raw, 0.0f);
    EXPECT_EQ (voice.getNumFeedbackEntries(), 1);
}

TEST (MorvelVoiceAudioModulation, FeedbackAmountsPerPitchParameterAndSmoothingWithTime)
{
    auto synth = makeSynth();
    auto* follower = addOscillatorFollower (*synth, 1, 50.0f, 10.0f);
    linkFollower (*synth, *follower, MorvelVoice::firstOctaveParam + 1, 0.5f);
    linkFollower (*synth, *follower, MorvelVoice::firstFineParam + 1, 1.0f);
    linkFollower (*synth, *follower, MorvelVoice::firstOctaveParam + 2, 1.0f);   // another oscillator: no feedback

    TestVoice voice (*synth, 0);
    voice.start (60, 0.8f);
    runOnAudioThread ([&] { voice.prepareFeedbackModulation (block); });

    const auto raw = 0.5f * 0.5f * 3000.0f + 0.5f * 1.0f * 250.0f;
    EXPECT_FLOAT_EQ (voice.getFeedback (1).raw, raw);
    EXPECT_FLOAT_EQ (voice.getFeedback (2).raw, 0.0f);

    // 10 ms of smoothing over a 10 ms block: 1 - e^-1 of the way.
    EXPECT_NEAR (voice.getFeedback (1).smoothed, raw * (1.0f - std::exp (-1.0f)), 0.01f);
    EXPECT_EQ (voice.getNumFeedbackEntries(), 2);
}

TEST (MorvelVoiceAudioModulation, ATenthSelfLinkAddsToTheAmountWithoutARegistryEntry)
{
    auto synth = makeSynth();
    auto* follower = addOscillatorFollower (*synth, 0, 100.0f);

    for (int i = 0; i < 10; ++i)
        linkFollower (*synth, *follower, MorvelVoice::firstSemiParam, 0.1f);

    TestVoice voice (*synth, 0);
    voice.start (60, 0.8f);
    runOnAudioThread ([&] { voice.prepareFeedbackModulation (block); });

    EXPECT_NEAR (voice.getFeedback (0).raw, 1500.0f, 0.01f);
    EXPECT_EQ (voice.getNumFeedbackEntries(), MorvelVoice::maxFeedbackEntries);
}

TEST (MorvelVoiceAudioModulation, OscillatorTwoOnOscillatorOnesPanFillsOnlyItsPanArray)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    auto* follower = addOscillatorFollower (*synth, 1, 100.0f);
    linkFollower (*synth, *follower, MorvelVoice::firstOscPanParam);

    TestVoice voice (*synth, 0);
    voice.start (60, 0.8f);
    voice.render (3);

    const auto level = [&] (MorvelVoice::ModArray a, int c)
    {
        return juce::FloatVectorOperations::findMinAndMax (voice.getModulationArray (a, c), block).getLength();
    };

    EXPECT_GT (level (MorvelVoice::panArray, 0), 0.0f);
    EXPECT_EQ (level (MorvelVoice::panArray, 1), 0.0f);
    EXPECT_EQ (level (MorvelVoice::panArray, 2), 0.0f);
    EXPECT_EQ (level (MorvelVoice::volumeArray, 0), 0.0f);

    // Oscillator 1 comes after oscillator 2, so it hears this block's signal.
    const auto& routing = synth->getOscillatorRouting();
    ASSERT_EQ (routing.getNumLayers(), 2);
    EXPECT_EQ (routing.getLayer (1)[0], 0);
}

TEST (MorvelVoiceAudioModulation, TwoOscillatorsDrivingEachOtherNeverSilenceTheVoice)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    linkFollower (*synth, *addOscillatorFollower (*synth, 0, 50.0f), MorvelVoice::firstVolumeParam + 1);
    linkFollower (*synth, *addOscillatorFollower (*synth, 1, 50.0f), MorvelVoice::firstVolumeParam);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    float largest = 0.0f;

    runOnAudioThread ([&]
    {
        for (int b = 0; b < 20; ++b)
        {
            midi.clear();

            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

            buffer.clear();
            synth->processBlock (buffer, midi);
            largest = std::max (largest, buffer.getMagnitude (0, block));
        }
    });

    // The cycle leaves the order 0, 1, 2: every oscillator renders.
    const auto& routing = synth->getOscillatorRouting();
    EXPECT_TRUE (routing.hasCycle());
    ASSERT_EQ (routing.getNumLayers(), 1);
    EXPECT_EQ (routing.getLayer (0).size(), 3u);
    EXPECT_GT (largest, 0.005f);        // the voices' sum is mixed 18 dB down
}

TEST (MorvelVoiceAudioModulation, AFollowerOnAPitchRendersAsThePlainRenderDoes)
{
    // Oscillator 2 bends oscillator 1 at audio rate: through its Semi, its Fine, or every
    // oscillator's unison detune. An oscillator whose pitch nothing moves skips its pitch curve
    // (with the render caches on); one that a follower bends must never skip it.
    const auto tables = managerWithTables ({ 0, 4 });

    const int targets[] = { MorvelVoice::firstSemiParam, MorvelVoice::firstFineParam, MorvelVoice::unisonDetuneParam };

    for (const auto target : targets)
    {
        const auto [cached, plain] = renderWithAndWithoutCaches ([target]
        {
            auto synth = makeSynth();
            linkFollower (*synth, *addOscillatorFollower (*synth, 1, 60.0f), target);

            TestVoice voice (*synth, 0);
            voice.start (60, 0.8f);
            return voice.render (6);
        });

        ASSERT_GT (plain.getMagnitude (0, 0, plain.getNumSamples()), 1.0e-3f) << "target " << target;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < plain.getNumSamples(); ++i)
                ASSERT_EQ (cached.getSample (ch, i), plain.getSample (ch, i)) << "target " << target << ", channel " << ch << ", sample " << i;
    }
}

namespace
{
    /** A follower of one oscillator driving a value of another oscillator, or of the unison. */
    struct FollowerCase
    {
        const char* name;
        int oscillator;         // the oscillator the follower reads
        int target;             // the voice parameter it drives
    };

    /** Six blocks of a note on three sounding oscillators of four unison voices each, with the
        case's follower at 80 % or without it.
    */
    juce::AudioBuffer<float> renderFollowing (const FollowerCase& c, bool withFollower)
    {
        auto synth = makeSynth();

        for (int k = 0; k < MorvelVoice::numOscillators; ++k)
            synth->params[MorvelAP::firstOscVolumeIndex + k]->setPlainValue (0.0f);

        synth->params[MorvelAP::unisonStackIndex]->setPlainValue (4.0f);

        if (withFollower)
            linkFollower (*synth, *addOscillatorFollower (*synth, c.oscillator, 80.0f), c.target);

        TestVoice voice (*synth, 0);
        voice.start (60, 0.8f);
        return voice.render (6);
    }
}

TEST (MorvelVoiceAudioModulation, AFollowedOscillatorHandsItsSignalOnAsThePlainRenderDoes)
{
    // An oscillator that no follower reads hands nothing on (with the render caches on, its pass
    // is skipped); one that a follower reads must hand its signal on every block, to every kind
    // of target.
    const auto tables = managerWithTables ({ 0, 4 });

    const FollowerCase cases[] = {
        { "firstOnSecondsVolume",  0, MorvelVoice::firstVolumeParam + 1 },
        { "secondOnFirstsPan",     1, MorvelVoice::firstOscPanParam },
        { "thirdOnFirstsVolume",   2, MorvelVoice::firstVolumeParam },
        { "thirdOnUnisonSpread",   2, MorvelVoice::unisonSpreadParam },
        { "secondOnUnisonClarity", 1, MorvelVoice::unisonClarityParam },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto [cached, plain] = renderWithAndWithoutCaches ([&c] { return renderFollowing (c, true); });
        const auto unfollowed = renderWithAndWithoutCaches ([&c] { return renderFollowing (c, false); }).second;

        ASSERT_GT (plain.getMagnitude (0, 0, plain.getNumSamples()), 1.0e-3f);

        // The follower is heard: the plain render moves with it.
        auto heard = false;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < plain.getNumSamples(); ++i)
                heard = heard || plain.getSample (ch, i) != unfollowed.getSample (ch, i);

        EXPECT_TRUE (heard);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < plain.getNumSamples(); ++i)
                ASSERT_EQ (cached.getSample (ch, i), plain.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    }
}
