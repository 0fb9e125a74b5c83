#include "gui/keyboard/TW_MidiKeyboardComponent.h"
#include "gui/synth/MPE_NoteDisplay.h"
#include "gui/synth/SynthEditorFixture.h"

namespace
{
    using MPE_NoteDisplayTest = SynthEditorFixture;

    struct CountingDisplay : MPE_NoteDisplay
    {
        using MPE_NoteDisplay::MPE_NoteDisplay;
        void paint (juce::Graphics& g) override   { ++paints; MPE_NoteDisplay::paint (g); }
        int paints = 0;
    };
}

TEST (MPE_NoteDisplayGeometry, ZeroSpansAndNotesOutsideDrawNothing)
{
    const auto span = MPE_NoteDisplay::visibleNotes (-480.0f, 1540.0f, 1000.0f);
    EXPECT_GT (span.getLength(), 0.0f);

    EXPECT_TRUE (MPE_NoteDisplay::visibleNotes (100.0f, 100.0f, 1000.0f).isEmpty());
    EXPECT_TRUE (MPE_NoteDisplay::dotFor (60.0f, 1.0f, 0.5f, {}, 1000, 100).isEmpty());
    EXPECT_TRUE (MPE_NoteDisplay::dotFor (span.getStart() - 1.0f, 1.0f, 0.5f, span, 1000, 100).isEmpty());
    EXPECT_TRUE (MPE_NoteDisplay::dotFor (span.getEnd() + 1.0f, 1.0f, 0.5f, span, 1000, 100).isEmpty());

    // Pressure sets the radius (0 gives none), timbre the height.
    EXPECT_EQ (MPE_NoteDisplay::dotFor (60.0f, 0.0f, 0.5f, span, 1000, 100).getWidth(), 0.0f);
    const auto dot = MPE_NoteDisplay::dotFor (60.0f, 1.0f, 0.0f, span, 1000, 100);
    EXPECT_FLOAT_EQ (dot.getWidth(), 50.0f);
    EXPECT_FLOAT_EQ (dot.getCentreY(), 66.0f);
}

TEST_F (MPE_NoteDisplayTest, RepaintsWhileNotesPlayAndOnceAfter)
{
    TW_MidiKeyboardComponent keyboard (synth->keyboardState, TW_MidiKeyboardComponent::horizontalKeyboard);
    keyboard.setSize (800, 120);
    CountingDisplay display (*synth, keyboard);
    display.setBounds (keyboard.getBounds());

    juce::Component window;
    window.setSize (800, 120);
    window.addAndMakeVisible (keyboard);
    window.addAndMakeVisible (display);
    window.addToDesktop (0);
    window.setVisible (true);

    // The window's own paints (its first paint, the server's expose after the map) come first: a
    // loaded machine may deliver them late, so wait until a stretch passes without one.
    const auto settle = [&]
    {
        for (int tries = 0; tries < 50; ++tries)
        {
            const auto before = display.paints;
            runMessageLoopFor (150);

            if (display.paints == before)
                return;
        }
    };

    settle();
    const auto idle = display.paints;
    display.update();
    runMessageLoopFor (50);
    EXPECT_EQ (display.paints, idle);   // no notes: no repaint

    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    playBlock (on);
    display.update();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display.paints > idle; }, 2000));

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    playBlock (off);
    const auto playing = display.paints;
    display.update();   // the last note ended: one more
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display.paints > playing; }, 2000));

    settle();
    const auto after = display.paints;
    display.update();
    runMessageLoopFor (50);
    EXPECT_EQ (display.paints, after);
    window.removeFromDesktop();
}
