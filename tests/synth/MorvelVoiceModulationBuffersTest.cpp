#include "synth/VoiceTestSupport.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace voice_test;

namespace
{
    float largestOf (const ParameterValueObject& vo, int numSamples)
    {
        return juce::FloatVectorOperations::findMaximum (vo.voiceModBuffer.data(), numSamples)
             - juce::FloatVectorOperations::findMinimum (vo.voiceModBuffer.data(), numSamples);
    }

    float largestMagnitudeOf (const ParameterValueObject& vo)
    {
        auto largest = 0.0f;

        for (auto x : vo.voiceModBuffer)
            largest = std::max (largest, std::abs (x));

        return largest;
    }
}

// The voices clear only the modulation buffers some link drives: a target whose link goes away
// must read as unmodulated from the next pass on, and one still linked keeps its modulation.
TEST (MorvelVoiceModulationBuffers, ATargetWhoseLinkGoesAwayReadsNoModulationAgain)
{
    auto synth = makeSynth();
    auto lfo = synth->createMod (AutoMod::lfoType);
    lfo->addLink (synth->params[MorvelVoice::unisonDetuneParam + 1], 0.5f);
    lfo->addLink (synth->params[MorvelVoice::unisonSpreadParam + 1], 0.5f);
    runMessageLoopFor (20);

    TestVoice voice (*synth, 0);
    voice.start (60, 0.8f);

    const auto& detune = *voice.params[MorvelVoice::unisonDetuneParam]->getValueObject();
    const auto& spread = *voice.params[MorvelVoice::unisonSpreadParam]->getValueObject();
    const auto pass = [&voice] (int blocks)
    {
        runOnAudioThread ([&]
        {
            for (int b = 0; b < blocks; ++b)
                voice.processModulation (block);
        });
    };

    pass (20);
    ASSERT_GT (largestOf (detune, block), 1.0e-4f);
    ASSERT_GT (largestOf (spread, block), 1.0e-4f);

    lfo->removeLink (0);
    runMessageLoopFor (20);
    pass (1);

    EXPECT_EQ (largestMagnitudeOf (detune), 0.0f);
    EXPECT_GT (largestOf (spread, block), 1.0e-4f);

    // The last link goes too.
    lfo->removeLink (0);
    runMessageLoopFor (20);
    pass (1);
    EXPECT_EQ (largestMagnitudeOf (spread), 0.0f);
}

// Voices share the buffers: a parameter no link drives stays silent while the voices fill others.
TEST (MorvelVoiceModulationBuffers, AnUnlinkedParameterStaysSilentWhileOthersAreModulated)
{
    auto synth = makeSynth();
    auto lfo = synth->createMod (AutoMod::lfoType);
    lfo->addLink (synth->params[MorvelVoice::unisonDetuneParam + 1], 0.5f);
    runMessageLoopFor (20);

    TestVoice first (*synth, 0), second (*synth, 1);
    first.start (60, 0.8f);
    second.start (64, 0.8f);

    const auto& detune = *first.params[MorvelVoice::unisonDetuneParam]->getValueObject();
    const auto& pan = *first.params[MorvelVoice::panParam]->getValueObject();

    runOnAudioThread ([&]
    {
        for (int b = 0; b < 20; ++b)
        {
            first.processModulation (block);
            second.processModulation (block);
        }
    });

    EXPECT_GT (largestOf (detune, block), 1.0e-4f);
    EXPECT_EQ (largestMagnitudeOf (pan), 0.0f);
}
