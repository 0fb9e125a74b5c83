/*
 * Tests how the on-screen keyboard lays out its keys and turns computer keys, mouse and fingers
 * into notes. The keyboard writes to a shared MidiKeyboardState; the fixture's log listens there,
 * so tests can check both the current state and the sequence of note events. Computer keys are
 * simulated by filling the held set and then calling keyStateChanged, in that order. Pointer input
 * arrives through MouseDriver, or directly by finger index where several touches are needed.
 */
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/keyboard/TW_MidiKeyboardComponent.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    /** A keyboard whose computer keys are held by the test instead of the windowing system. */
    struct TestKeyboard : TW_MidiKeyboardComponent
    {
        using TW_MidiKeyboardComponent::TW_MidiKeyboardComponent;
        // Looks up the key code alone, so modifiers play no part and a test can hold several keys
        // at once.
        bool isComputerKeyDown (const juce::KeyPress& key) const override   { return held.count (key.getKeyCode()) > 0; }
        std::set<int> held;
    };

    /** Note-ons and note-offs as they reach the state. */
    struct NoteLog : juce::MidiKeyboardState::Listener
    {
        // Records each note-on in order, including one for a note that is already sounding.
        // Note-offs keep the note number alone.
        void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override   { ons.push_back ({ channel, note, velocity }); }
        void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override                  { offs.push_back (note); }

        struct On { int channel; int note; float velocity; };
        std::vector<On> ons;
        std::vector<int> offs;
    };

    struct KeyboardFixture : ::testing::Test
    {
        KeyboardFixture()                 { state.addListener (&log); }
        // The log is destroyed before the state because it is declared after it, so it has to be
        // unregistered here, while both still exist.
        ~KeyboardFixture() override       { state.removeListener (&log); }

        ScopedStyleSheet sheet;
        juce::MidiKeyboardState state;
        NoteLog log;
    };
}

TEST_F (KeyboardFixture, KeyGeometryFollowsTheTables)
{
    TestKeyboard keyboard (state, TW_MidiKeyboardComponent::horizontalKeyboard);

    // Note 48 is four octaves up: 4 x 7 white keys x 16 px = 448.
    EXPECT_EQ (keyboard.getKeyPosition (48, 16.0f), juce::Range<int> (448, 464));
    EXPECT_EQ (keyboard.getKeyPosition (49, 16.0f), juce::Range<int> (457, 468));   // C#: 9 px on, 11 px wide
    // B is the seventh white key of its octave, so six widths of 16 px precede it: 96.
    EXPECT_EQ (keyboard.getKeyPosition (59, 16.0f).getStart(), 448 + 96);

    keyboard.setSize (400, 60);
    keyboard.setLowestVisibleKey (48.0f);
    const auto c = keyboard.getRectangleForKey (48);
    EXPECT_EQ (c.getX(), 12);    // right after the 12 px down button
    EXPECT_EQ (c.getHeight(), 60);

    float proportion = 0.0f;
    // 10 px into the C lies within C#, which spans 9 to 20 px, and y = 10 is above the black keys'
    // end at 42. The proportion is measured along the key that was hit, hence 10 / 42.
    EXPECT_EQ (keyboard.xyToNote ({ (float) c.getX() + 10.0f, 10.0f }, proportion), 49);   // black keys first
    EXPECT_NEAR (proportion, 10.0f / 42.0f, 1.0e-4f);
    // y = 50 is below the black keys, so the white key wins.
    EXPECT_EQ (keyboard.xyToNote ({ (float) c.getX() + 4.0f, 50.0f }, proportion), 48);
    // A point outside the component gives -1 instead of the nearest key.
    EXPECT_EQ (keyboard.xyToNote ({ -3.0f, 10.0f }, proportion), -1);
}

TEST_F (KeyboardFixture, VerticalKeyboardsPlaceKeysAlongTheirHeight)
{
    TestKeyboard left (state, TW_MidiKeyboardComponent::verticalKeyboardFacingLeft);
    TestKeyboard right (state, TW_MidiKeyboardComponent::verticalKeyboardFacingRight);
    left.setSize (60, 400);
    right.setSize (60, 400);

    const auto k = left.getKeyX (50);
    EXPECT_EQ (left.getRectangleForKey (50), juce::Rectangle<int> (0, k, 60, 16));
    // Facing right mirrors the run of keys: the offset is counted from the bottom edge, and the
    // key's own 16 px are taken off to reach its top.
    EXPECT_EQ (right.getRectangleForKey (50), juce::Rectangle<int> (0, 400 - right.getKeyX (50) - 16, 60, 16));
}

TEST_F (KeyboardFixture, ComputerKeysPlayFromC5)
{
    TestKeyboard keyboard (state, TW_MidiKeyboardComponent::horizontalKeyboard);

    // Replaces the whole set of held keys; the keyboard notices the change when keyStateChanged
    // compares it with what was down before.
    keyboard.held = { 'a' };
    EXPECT_TRUE (keyboard.keyStateChanged (true));
    keyboard.held = { 'a', 'p', ';' };
    EXPECT_TRUE (keyboard.keyStateChanged (true));
    EXPECT_FALSE (keyboard.keyStateChanged (true));   // nothing new

    // Three note-ons for three keys show that 'a', still held in the second call, was not struck
    // again. The assertion also guards the indexing below.
    ASSERT_EQ (log.ons.size(), 3u);
    EXPECT_EQ (log.ons[0].note, 72);
    EXPECT_EQ (log.ons[0].channel, 1);
    EXPECT_FLOAT_EQ (log.ons[0].velocity, 1.0f);
    // The keys climb in semitones from 'a' = 72, so 'p' is 15 steps up at 87 and ';' is 88.
    EXPECT_TRUE (state.isNoteOn (1, 87));
    EXPECT_TRUE (state.isNoteOn (1, 88));

    // Dropping 'a' from the set is its release; the other two keys stay held.
    keyboard.held = { 'p', ';' };
    EXPECT_TRUE (keyboard.keyStateChanged (false));
    EXPECT_FALSE (state.isNoteOn (1, 72));
}

TEST_F (KeyboardFixture, TwoFingersOnOneKeyKeepItUntilBothLift)
{
    // This platform's windows report one mouse only, so the fingers are given by index.
    TestKeyboard keyboard (state, TW_MidiKeyboardComponent::horizontalKeyboard);
    keyboard.setSize (400, 60);
    const auto key = keyboard.getRectangleForKey (48).toFloat();
    // y = 55 lies below the 42 px black keys, so the white key is hit.
    const juce::Point<float> p (key.getCentreX(), 55.0f);

    keyboard.updateNoteUnderMouse (p, true, 0);
    keyboard.updateNoteUnderMouse (p + juce::Point<float> (1.0f, 0.0f), true, 1);
    EXPECT_TRUE (state.isNoteOn (1, 48));
    // The second finger strikes the key again, so there are two note-ons for one sounding note.
    EXPECT_EQ (log.ons.size(), 2u);

    // Finger 1 still holds the key, so lifting finger 0 must not end the note.
    keyboard.updateNoteUnderMouse (p, false, 0);
    EXPECT_TRUE (state.isNoteOn (1, 48));

    keyboard.updateNoteUnderMouse (p, false, 1);
    EXPECT_FALSE (state.isNoteOn (1, 48));
    // Two note-ons end in a single note-off, sent by the last finger to lift.
    EXPECT_EQ (log.offs, std::vector<int> { 48 });
}

TEST_F (KeyboardFixture, AMouseSlidingAcrossKeysPlaysEachInTurn)
{
    TestKeyboard keyboard (state, TW_MidiKeyboardComponent::horizontalKeyboard);
    keyboard.setSize (400, 60);
    MouseDriver mouse (keyboard, { 0, 0 }, { 420, 100 });
    const auto c = keyboard.getRectangleForKey (48).toFloat(), d = keyboard.getRectangleForKey (50).toFloat();

    mouse.press ({ c.getCentreX(), 54.0f });
    // Velocity follows the depth of the press: 54 / 60 = 0.9.
    EXPECT_NEAR (log.ons.back().velocity, 54.0f / 60.0f, 1.0e-4f);
    // Moving onto the next key ends the old note and starts the new one while the button stays
    // down.
    mouse.drag ({ d.getCentreX(), 54.0f });
    EXPECT_FALSE (state.isNoteOn (1, 48));
    EXPECT_TRUE (state.isNoteOn (1, 50));
    mouse.release ({ d.getCentreX(), 54.0f });
    EXPECT_FALSE (state.isNoteOn (1, 50));
}

TEST_F (KeyboardFixture, LosingFocusReleasesKeysAndMouseNotes)
{
    TestKeyboard keyboard (state, TW_MidiKeyboardComponent::horizontalKeyboard);
    keyboard.setSize (400, 60);
    MouseDriver mouse (keyboard, { 0, 0 }, { 420, 100 });

    keyboard.held = { 'a' };
    keyboard.keyStateChanged (true);
    const auto key = keyboard.getRectangleForKey (50).toFloat();
    mouse.press ({ key.getCentreX(), 55.0f });
    EXPECT_TRUE (state.isNoteOn (1, 50));

    // Called while 'a' is still in the held set and the button is still down, so the releases can
    // come from nothing but the loss of focus.
    keyboard.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (state.isNoteOn (1, 72));
    EXPECT_FALSE (state.isNoteOn (1, 50));
    // Ends the press that the driver still has open.
    mouse.release ({ key.getCentreX(), 55.0f });
}

TEST_F (KeyboardFixture, AKeyboardShowingItsWholeRangeHasNoOctaveButtons)
{
    TestKeyboard keyboard (state, TW_MidiKeyboardComponent::horizontalKeyboard);
    // The 128 MIDI notes contain 75 white keys, which at 16 px need 1200 px and fit into 2000.
    keyboard.setSize (2000, 60);
    EXPECT_FALSE (keyboard.areOctaveButtonsShown());
    EXPECT_EQ (keyboard.getLowestVisibleKey(), 0.0f);

    TestKeyboard narrow (state, TW_MidiKeyboardComponent::horizontalKeyboard);
    // 400 px cannot hold the range, so the view starts at note 48 and the buttons are needed to
    // move it.
    narrow.setSize (400, 60);
    EXPECT_TRUE (narrow.areOctaveButtonsShown());
    EXPECT_EQ (narrow.getLowestVisibleKey(), 48.0f);
}

TEST_F (KeyboardFixture, OnlyCKeysAreLabelledOnWideKeys)
{
    TestKeyboard keyboard (state, TW_MidiKeyboardComponent::horizontalKeyboard);
    // The octave number is note / 12 - 2, so 60 gives 3 and 48 gives 2.
    EXPECT_EQ (keyboard.getWhiteKeyText (60), "C3");
    EXPECT_EQ (keyboard.getWhiteKeyText (48), "C2");
    EXPECT_EQ (keyboard.getWhiteKeyText (62), "");

    // At 14 px the label is dropped even for a C.
    keyboard.setKeyWidth (14.0f);
    EXPECT_EQ (keyboard.getWhiteKeyText (60), "");
}

TEST_F (KeyboardFixture, Snapshot)
{
    TestKeyboard keyboard (state, TW_MidiKeyboardComponent::horizontalKeyboard);
    keyboard.setSize (480, 70);
    // Two white keys, E and G, and one black, C#. Both keyboards below share this state, so the
    // vertical one shows the same keys down.
    state.noteOn (1, 52, 1.0f);
    state.noteOn (1, 55, 1.0f);
    state.noteOn (1, 61, 1.0f);
    EXPECT_TRUE (saveComponentSnapshot (keyboard, getSnapshotFolder().getChildFile ("TW_MidiKeyboardComponent.png"), 2.0f));

    TestKeyboard vertical (state, TW_MidiKeyboardComponent::verticalKeyboardFacingRight);
    vertical.setSize (70, 300);
    EXPECT_TRUE (saveComponentSnapshot (vertical, getSnapshotFolder().getChildFile ("TW_MidiKeyboardComponentVertical.png"), 2.0f));
}
