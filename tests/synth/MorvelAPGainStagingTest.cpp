// The default patch heard with numbers: chords at full velocity stay below full scale before the
// master limiter, and what leaves the instrument is clean (no floor between the partials, no DC).

#include "support/PartialFloor.h"
#include "tools/render/OfflineRenderer.h"

#include <gtest/gtest.h>

namespace
{
    juce::MidiMessageSequence heldChord (const std::vector<int>& notes, float velocity, double seconds)
    {
        juce::MidiMessageSequence midi;

        for (auto note : notes)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0.0);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), seconds);
        }

        // Pairing links each note-on to its note-off, so it has to wait until all the events are
        // in the sequence.
        midi.updateMatchedPairs();
        return midi;
    }

    struct ChordCase
    {
        const char* name;
        std::vector<int> notes;
        float velocity;
    };

    // Used at two velocities, so those two cases differ in level and not in pitch.
    const std::vector<int> twelveNotes { 36, 43, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76 };

    class DefaultPatchChord : public ::testing::TestWithParam<ChordCase> {};
}

//==============================================================================
TEST_P (DefaultPatchChord, StaysBelowFullScaleWithNoFloorBetweenItsPartialsAndNoDc)
{
    const auto& chord = GetParam();

    OfflineRenderer renderer;
    OfflineRenderer::Options options;
    options.seconds = 4.5;

    juce::AudioBuffer<float> audio;
    const auto result = renderer.render (options, heldChord (chord.notes, chord.velocity, options.seconds), &audio);
    ASSERT_TRUE (result.status.wasOk());
    // A silent render would pass the upper limit, so some level is required first: 0.05 is about
    // -26 dBFS, and the 0.89 allowed below is about -1 dBFS.
    ASSERT_GT (result.peak, 0.05f);

    // Onsets included: nothing reaches full scale, so nothing reaches the limiter.
    EXPECT_LT (result.peak, 0.89f) << "peak " << juce::Decibels::gainToDecibels (result.peak) << " dBFS";

    // The measurement is given the fundamentals of the chord, so that it can tell partials from
    // the floor between them.
    std::vector<double> fundamentals;

    for (auto note : chord.notes)
        fundamentals.push_back (PartialFloor::noteFrequency (note));

    // The held chord after its attack and decay.
    const auto start = (int) (1.0 * options.sampleRate);

    for (int channel = 0; channel < 2; ++channel)
    {
        // The pointer is moved on by start samples, so the length shrinks by as many and the read
        // ends with the buffer. Of 4.5 seconds, 3.5 are measured.
        const auto measured = PartialFloor::measure (audio.getReadPointer (channel, start), audio.getNumSamples() - start,
                                                     options.sampleRate, fundamentals);
        // A silent channel would meet both limits below, and the peak check does not look at each
        // channel.
        EXPECT_GT (measured.strongest, 0.0);
        EXPECT_LT (measured.floorDb, -90.0) << "channel " << channel;
        EXPECT_LT (std::abs (measured.dc), 1.0e-5) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (MorvelAPGainStaging, DefaultPatchChord,
                          ::testing::Values (ChordCase { "OneNote", { 69 }, 1.0f },
                                             ChordCase { "ThreeNotes", { 60, 64, 67 }, 1.0f },
                                             ChordCase { "TwelveNotesAtVelocity07", twelveNotes, 0.7f },
                                             ChordCase { "TwelveNotesAtFullVelocity", twelveNotes, 1.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });
