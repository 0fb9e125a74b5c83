// The values a voice plays inside the processor's block: the block's unmodulated values (whole
// numbers rounded) wherever its own modulation leaves a value alone, each host change heard from
// the next block.

#include "synth/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace voice_test;

namespace
{
    // The test holds a single note, so the first active voice by index is taken as the one playing
    // it; null means none is active.
    MorvelVoice* playingVoice (MorvelAP& synth)
    {
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (auto* v = synth.getVoice (i); v != nullptr && v->isActive())
                return v;

        return nullptr;
    }

    // A voice's parameter n is the processor's parameter n + 1, hence the shift here and in the
    // test's setValue call.
    float plainAt (MorvelAP& synth, int voiceParam, float proportion)
    {
        const auto ranges = synth.params[voiceParam + 1]->getValueObject()->readRanges();
        return ranges->active().scaleRange.convertFrom0to1 (proportion);
    }
}

TEST (MorvelVoiceBlockValues, EveryHostChangeIsPlayedFromTheNextBlockWholeNumbersRounded)
{
    // Never read again, but declared before the synthesiser so that it is destroyed after it.
    const auto tables = managerWithTables ({ 0, 4 });
    auto synth = makeSynth();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    auto renderBlock = [&]
    {
        runOnAudioThread ([&]
        {
            const juce::ScopedLock sl (synth->getCallbackLock());
            buffer.clear();
            synth->processBlock (buffer, midi);
            // Without this the note-on would be sent again with every later block.
            midi.clear();
        });
    };

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    renderBlock();
    renderBlock();

    auto* voice = playingVoice (*synth);
    ASSERT_NE (voice, nullptr);

    struct Case
    {
        int param;
        bool whole;
    };

    const Case cases[] = { { MorvelVoice::firstOctaveParam + 1, true }, { MorvelVoice::firstFineParam, true },
                           { MorvelVoice::unisonStackParam, true }, { MorvelVoice::unisonFocusParam, false },
                           { MorvelVoice::firstToneParam + 2, false }, { MorvelVoice::detuneDecayParam, false } };

    for (const auto& c : cases)
    {
        // Going back to 0.37 also checks a downward move, and that a value already played once is
        // taken up again.
        for (const auto proportion : { 0.37f, 0.61f, 0.37f })
        {
            synth->params[c.param + 1]->setValue (proportion);
            // Exactly one block, so a change heard a block late fails.
            renderBlock();

            const auto plain = plainAt (*synth, c.param, proportion);
            // Compared without tolerance: a plain 2.6 must play as 3 where whole is set, and as
            // 2.6 itself elsewhere.
            EXPECT_EQ (voice->getModulatedValue (c.param), c.whole ? std::round (plain) : plain)
                << "parameter " << c.param << " at " << proportion;
        }
    }
}
