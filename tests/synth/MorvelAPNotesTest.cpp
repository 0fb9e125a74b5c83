#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    std::unique_ptr<MorvelAP> makePreparedSynth()
    {
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        synth->loadDefaultPresetOnPrepare = false;
        synth->prepareToPlay (48000.0, 512);
        return synth;
    }

    void playBlock (MorvelAP& synth, const juce::MidiMessage& message)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        synth.processBlock (buffer, midi);
    }
}

TEST (MorvelAPNotes, ThePitchWheelDrivesThePitchBendParameter)
{
    auto synth = makePreparedSynth();
    auto* bend = synth->params[MorvelAP::pitchBendIndex];
    ASSERT_FLOAT_EQ (bend->getValue(), 0.5f);

    playBlock (*synth, juce::MidiMessage::pitchWheel (3, 8192));
    EXPECT_FLOAT_EQ (bend->getValue(), 0.5f);

    playBlock (*synth, juce::MidiMessage::pitchWheel (3, 12000));
    EXPECT_NEAR (bend->getValue(), 12000.0f / 16383.0f, 1.0e-6f);
}

TEST (MorvelAPNotes, InMPEModeAMemberChannelsPitchWheelLeavesThePitchBendParameter)
{
    auto synth = makePreparedSynth();
    synth->setMPEMode (true);
    auto* bend = synth->params[MorvelAP::pitchBendIndex];

    playBlock (*synth, juce::MidiMessage::pitchWheel (2, 12000));
    EXPECT_FLOAT_EQ (bend->getValue(), 0.5f);

    playBlock (*synth, juce::MidiMessage::pitchWheel (1, 12000));
    EXPECT_NEAR (bend->getValue(), 12000.0f / 16383.0f, 1.0e-6f);
}

TEST (MorvelAPNotes, TheInstrumentFollowsThePolySettingAndTheStateItLoads)
{
    auto synth = makePreparedSynth();
    auto* instrument = dynamic_cast<TW_MPEInstrument*> (&synth->getMPEInstrument());
    ASSERT_NE (instrument, nullptr);
    EXPECT_TRUE (instrument->isPoly());

    synth->setPolyMode (0);
    EXPECT_FALSE (instrument->isPoly());

    auto state = synth->createStateTree (false);
    synth->setPolyMode (1);
    EXPECT_TRUE (instrument->isPoly());

    synth->loadExtraState (state);
    EXPECT_FALSE (instrument->isPoly());
}
