// MPE play on the audio thread allocates nothing: notes on member channels, each with its own
// pitch bend, pressure and timbre, more notes than voices (stealing), releases, and the master
// channel's bend, block after block.

#include "support/AllocationCounter.h"
#include "support/AudioThread.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <cmath>

#include "synth/VoiceTestSupport.h"

using namespace voice_test;

namespace
{
    /** Block i of a repeating 32-block MPE phrase. */
    void fillMpeBlock (juce::MidiBuffer& midi, int i, int numVoices)
    {
        midi.clear();
        const auto step = i % 32;

        // More notes than voices: each on a member channel of its own (2..16 in turn).
        for (int k = 0; k < 2; ++k)
        {
            const auto n = (2 * step + k) % (numVoices + 4);
            const auto channel = 2 + n % 15;

            if (step < 24)
                midi.addEvent (juce::MidiMessage::noteOn (channel, 48 + n, (juce::uint8) (60 + n)), 8 * k);
            else
                midi.addEvent (juce::MidiMessage::noteOff (channel, 48 + n), 8 * k);
        }

        // Every member channel bends, presses and moves its timbre; the master channel bends too.
        for (int channel = 2; channel <= 16; ++channel)
        {
            const auto phase = (float) ((step + channel) % 16) / 16.0f;
            midi.addEvent (juce::MidiMessage::pitchWheel (channel, 8192 + (int) (4000.0f * std::sin (6.2832f * phase))), 16 + channel);
            midi.addEvent (juce::MidiMessage::channelPressureChange (channel, (int) (127.0f * phase)), 40 + channel);
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, (int) (127.0f * (1.0f - phase))), 60 + channel);
        }

        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 64 * step), 100);
    }
}

TEST (MorvelAPMpe, NotesBendsPressureAndTimbreOnMemberChannelsAllocateNothing)
{
    auto synth = makeSynth();
    synth->setMPEMode (true);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    std::size_t allocations = 0;
    float loudest = 0.0f;
    bool finite = true;
    bool wasMpe = false;

    const auto play = [&] (int i)
    {
        const juce::ScopedLock sl (synth->getCallbackLock());
        fillMpeBlock (midi, i, synth->getNumVoices());
        buffer.clear();
        synth->processBlock (buffer, midi);
    };

    allocations = allocationsOnAudioThread ([&]
    {
        // Two phrases to warm up (the set-up reaches the synthesiser at the first block).
        for (int i = 0; i < 64; ++i)
            play (i);

        wasMpe = synth->getMPEInstrument().getZoneLayout().isActive();
    }, [&]
    {
        for (int i = 0; i < 64; ++i)
        {
            play (i);

            if (i % 32 < 24)
                loudest = juce::jmax (loudest, buffer.getMagnitude (0, block));

            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < block; ++s)
                    finite = finite && std::isfinite (buffer.getSample (c, s));
        }
    });

    EXPECT_TRUE (wasMpe) << "the instrument tracks MPE zones";

    if (AllocationCounter::isCounting())
        EXPECT_EQ (allocations, 0u);

    // The notes sound (about -40 dB or louder at their peak) and stay finite.
    EXPECT_GT (loudest, 0.01f);
    EXPECT_TRUE (finite);
}
