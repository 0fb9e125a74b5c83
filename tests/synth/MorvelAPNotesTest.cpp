/*
 * Plays MIDI through a whole instrument block by block and checks where the pitch wheel goes, how
 * the mono and poly settings reach the note tracking, how voices glide and at which sample a note
 * sounds. The synth keeps its state between blocks, so the order of the playBlock calls is a
 * test's time line: 512 samples at 48 kHz move it on by 10.7 ms.
 */
#include "framework/modulation/ADSRMod.h"
#include "synth/MorvelAP.h"
#include "synth/SynthRenderSupport.h"
#include "synth/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace MorvelAPNotesTestFile
{
namespace
{
    std::unique_ptr<MorvelAP> makePreparedSynth()
    {
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        synth->loadDefaultPresetOnPrepare = false;
        synth->prepareToPlay (48000.0, 512);
        return synth;
    }

    // The message lands on the block's first sample, and the rendered audio is dropped: callers
    // look at parameters and voices afterwards.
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

    // The centre must give exactly 0.5, not 8192 / 16383 = 0.50003, or a wheel at rest would leave
    // a slight bend.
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

    // Channel 2 is a member channel, whose bend belongs to its own notes; channel 1 is the master,
    // whose bend moves the parameter.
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
    // Back to poly first, so that only the loaded state can explain the return to mono below.
    synth->setPolyMode (1);
    EXPECT_TRUE (instrument->isPoly());

    synth->loadExtraState (state);
    EXPECT_FALSE (instrument->isPoly());
}

//==============================================================================
// The note allocation with the product's own voices (not stand-ins): a slow portamento
// (normalised 0, 1 semitone per second) keeps the glide offsets readable after a block.
namespace
{
    // Gives the lowest index of an active voice started by this key, or -1 when there is none. The
    // initial note number is compared, so bends and glides do not change the match.
    int findVoicePlaying (MorvelAP& synth, int noteNumber)
    {
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (auto* voice = synth.getVoice (i); voice->isActive() && voice->getCurrentlyPlayingNote().initialNote == noteNumber)
                return i;

        return -1;
    }

    // Lets time pass without new notes. The controller message is there because playBlock needs a
    // message to send.
    void playSilentBlocks (MorvelAP& synth, int count)
    {
        for (int i = 0; i < count; ++i)
            playBlock (synth, juce::MidiMessage::controllerEvent (1, 110, 0));
    }
}

TEST (MorvelAPNotes, AMonoRetriggerGlidesTheRealVoiceFromTheHeldNote)
{
    auto synth = makePreparedSynth();
    synth->setPolyMode (0);
    synth->params[MorvelAP::portamentoIndex]->setValueNotifyingHost (0.0f);

    playBlock (*synth, juce::MidiMessage::noteOn (1, 60, 0.8f));
    playBlock (*synth, juce::MidiMessage::noteOn (1, 64, 0.8f));

    auto* voice = synth->getVoice (0);
    ASSERT_EQ (findVoicePlaying (*synth, 64), 0);
    // The offset counts semitones from the new note: 60 - 64 = -4. One block at 1 semitone per
    // second covers only about 0.011, well inside the tolerance.
    EXPECT_NEAR (voice->getGlideOffset(), -4.0f, 0.05f);

    // Releasing the newest key returns to the held one, starting from the pitch the voice had.
    const auto pitchBefore = 64.0f + voice->getGlideOffset();
    playBlock (*synth, juce::MidiMessage::noteOff (1, 64));
    ASSERT_EQ (findVoicePlaying (*synth, 60), 0);
    // pitchBefore is about 60.01, so the new offset must be close to 0; a glide restarted from 64
    // would show nearly 4.
    EXPECT_NEAR (60.0f + voice->getGlideOffset(), pitchBefore, 0.05f);
}

TEST (MorvelAPNotes, APolyNoteInTheReleaseTailTakesTheRingingRealVoiceWithAGlide)
{
    auto synth = makePreparedSynth();
    synth->params[MorvelAP::portamentoIndex]->setValueNotifyingHost (0.0f);

    playBlock (*synth, juce::MidiMessage::noteOn (1, 60, 0.8f));
    const auto ringing = findVoicePlaying (*synth, 60);
    ASSERT_GE (ringing, 0);

    playBlock (*synth, juce::MidiMessage::noteOff (1, 60));
    ASSERT_TRUE (synth->getVoice (ringing)->isPlayingButReleased()) << "the release tail must still ring";

    playBlock (*synth, juce::MidiMessage::noteOn (1, 64, 0.8f));
    EXPECT_EQ (findVoicePlaying (*synth, 64), -1) << "the note waits in the glide window";

    playSilentBlocks (*synth, 3);       // 32 ms: the 15 ms window has closed
    EXPECT_EQ (findVoicePlaying (*synth, 64), ringing);
    EXPECT_NEAR (synth->getVoice (ringing)->getGlideOffset(), -4.0f, 0.1f);
}

//==============================================================================
TEST (MorvelAPNotes, ANoteSoundsAtItsOwnPlaceInTheBlockUnderOversampling)
{
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = voice_test::makeSynth();           // 48 kHz: the synthesiser runs oversampled
    ASSERT_GT (synth->getLatencySamples(), 0);

    // A 1 ms attack lifts the note over the onset threshold quickly; with a slow attack the
    // measured onset would trail the real one.
    if (auto* envelope = dynamic_cast<ADSRMod*> (synth->getGainEnvelope().get()))
        envelope->attack->setPlainValue (1.0f);

    constexpr int block = voice_test::block, noteBlock = 2, offset = 240;

    const auto out = synth_render::play (*synth, 4, block, [] (int b, juce::MidiBuffer& midi)
    {
        if (b == noteBlock)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), offset);
    });

    const auto peak = juce::FloatVectorOperations::findMaximum (out.data(), (int) out.size());
    ASSERT_GT (peak, 0.001f);

    const auto onset = std::find_if (out.begin(), out.end(), [peak] (float x) { return std::abs (x) > 1.0e-3f * peak; })
                     - out.begin();

    // The oversampling filters delay the note by a few samples; they never bring it forward.
    EXPECT_GE (onset, noteBlock * block + offset);
    // The latency allows for the filters' delay, and 4 more samples let the attack climb past the
    // threshold.
    EXPECT_LE (onset, noteBlock * block + offset + synth->getLatencySamples() + 4);
}

} // namespace MorvelAPNotesTestFile
