/*
 * Tests how the XY pad turns a horizontal position into a pitch and how mouse gestures become
 * notes. The static pitchFor is checked with a table; the other tests press, drag and release on a
 * real pad whose notes go into a MidiKeyboardState. A listener on that state logs the notes, so
 * the order of offs and ons can be compared as a plain list of signed numbers.
 */
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/synth/XYSynthPad.h"

#include <gtest/gtest.h>

namespace
{
    /** Note-ons and note-offs in the order they reach the keyboard state (+note on, -note-1 off). */
    struct NoteLog : juce::MidiKeyboardState::Listener
    {
        void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
        {
            // The offset of one keeps note 0 distinguishable, as +1 and -1; note 48 is logged as
            // 49 and -49.
            events.push_back (note + 1);
            channels.push_back (channel);
            velocities.push_back (velocity);
        }

        // Offs add nothing to channels and velocities, so those hold one entry per note-on and do
        // not line up with events by index.
        void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override   { events.push_back (-(note + 1)); }

        std::vector<int> events, channels;
        std::vector<float> velocities;
    };

    int on (int note)   { return note + 1; }
    int off (int note)  { return -(note + 1); }

    struct PadFixture : ::testing::Test
    {
        PadFixture()            { state.addListener (&log); }
        // The listener is removed while both log and state still exist, as members are destroyed
        // after this body.
        ~PadFixture() override  { state.removeListener (&log); }

        ScopedStyleSheet sheet;
        juce::MidiKeyboardState state;
        NoteLog log;
    };
}

TEST (XYSynthPad, PositionsSnapUpToTheScale)
{
    struct Case { float x; int key; int range; int scale; float pitch; };
    // The pitch before snapping is 60 + key - range + x * 2 * range. For key 5, range 36 and x 0
    // that is 29; for key 0, range 12 and x 0.25 it is 54, which the scale none leaves as it is.
    const Case cases[] = {
        { 0.0f,  0, 12, XYSynthPad::minorPentatonic, 48.0f },
        { 0.5f,  0, 12, XYSynthPad::minorPentatonic, 60.0f },
        { 1.0f,  0, 12, XYSynthPad::minorPentatonic, 72.0f },
        { (61.4f - 48.0f) / 24.0f, 0, 12, XYSynthPad::minorPentatonic, 63.0f },   // next of the scale above C#
        { (61.4f - 48.0f) / 24.0f, 0, 12, XYSynthPad::semis, 61.0f },             // the lower whole note
        { 0.5f,  2, 24, XYSynthPad::major, 62.0f },                               // D major: the key's root
        { 0.0f,  5, 36, XYSynthPad::major, 29.0f },                               // F, three octaves below the key's
        { 0.25f, 0, 12, XYSynthPad::none, 54.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("x " + std::to_string (c.x) + " key " + std::to_string (c.key));
        EXPECT_NEAR (XYSynthPad::pitchFor (c.x, c.key, c.range, c.scale), c.pitch, 1.0e-4f);
    }
}

TEST_F (PadFixture, ThePadPlaysWithTheMouseAndReleasesBeforeTheNextNote)
{
    XYSynthPad pad (state);
    pad.setSize (240, 200);
    MouseDriver mouse (pad, { 10, 10 }, { 300, 260 });

    // 240 px cover 48..72: 10 px a semitone. Min Pent over C: 48 51 53 55 58 60 63 ...
    mouse.press ({ 0.0f, 50.0f });
    EXPECT_EQ (log.events, (std::vector<int> { on (48) }));
    log.events.clear();

    // 5 px is pitch 48.5; its whole note, 48, is in the scale, so the held note stays and is not
    // struck again.
    mouse.drag ({ 5.0f, 60.0f });      // still 48: nothing
    EXPECT_TRUE (log.events.empty());

    mouse.drag ({ 134.0f, 60.0f });    // 61.4 plays 63
    // The old note's off must come before the new note's on, which is why the whole list is
    // compared.
    EXPECT_EQ (log.events, (std::vector<int> { off (48), on (63) }));
    log.events.clear();

    mouse.release ({ 134.0f, 60.0f });
    EXPECT_EQ (log.events, (std::vector<int> { off (63) }));
    EXPECT_EQ (pad.getCurrentNote(), -1);
    // The last channel and velocity belong to note 63, since the release logged neither.
    EXPECT_EQ (log.channels.back(), 1);
    EXPECT_FLOAT_EQ (log.velocities.back(), 1.0f);

    // A release with no note held sends nothing the keyboard state takes.
    log.events.clear();
    mouse.release ({ 134.0f, 60.0f });
    EXPECT_TRUE (log.events.empty());
}

TEST_F (PadFixture, TheNoteHeldWhenThePadGoesIsReleased)
{
    {
        XYSynthPad pad (state);
        pad.setSize (240, 200);
        MouseDriver mouse (pad, { 10, 10 }, { 300, 260 });
        // 120 of 240 px is the middle of 48..72, note 60. No release follows, so the note is still
        // held when the scope ends.
        mouse.press ({ 120.0f, 50.0f });
        EXPECT_TRUE (state.isNoteOn (1, 60));
    }

    // The fixture's keyboard state outlives the pad and can show whether its destructor let the
    // note go.
    EXPECT_FALSE (state.isNoteOn (1, 60));
}
