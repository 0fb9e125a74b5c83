#include "gui/keyboard/TW_MidiKeyboardComponent.h"
#include "gui/synth/MPE_NoteDisplay.h"
#include "gui/synth/SynthEditorFixture.h"
#include "support/WindowFocus.h"

#include <cmath>
#include <vector>

namespace
{
    using MPE_NoteDisplayTest = SynthEditorFixture;

    struct CountingDisplay : MPE_NoteDisplay
    {
        using MPE_NoteDisplay::MPE_NoteDisplay;
        void paint (juce::Graphics& g) override   { ++paints; clips.push_back (g.getClipBounds()); MPE_NoteDisplay::paint (g); }
        int paints = 0;
        std::vector<juce::Rectangle<int>> clips;
    };

    /** The keyboard and the display over it in a window of their own on the display. */
    struct ShownNoteDisplay
    {
        explicit ShownNoteDisplay (MorvelAP& synth)
            : keyboard (synth.keyboardState, TW_MidiKeyboardComponent::horizontalKeyboard), display (synth, keyboard)
        {
            keyboard.setSize (800, 120);
            display.setBounds (keyboard.getBounds());
            window.setSize (800, 120);
            window.addAndMakeVisible (keyboard);
            window.addAndMakeVisible (display);
            window.addToDesktop (0);
            window.setVisible (true);
        }

        ~ShownNoteDisplay()                 { window.removeFromDesktop(); }

        /** Waits until the display paints only what the test asks for. The window's own paints
            come first (its first, the one for the server's exposure of the newly shown window,
            what taking the focus repaints), and a loaded machine may deliver them late. The
            exposure and the focus arrive as events in that order: once JUCE has reacted to the
            focus (holdInputFocus waits for it), the exposure has been handled too. Then the
            display has been painted, and a stretch without a paint ends the window's own.
        */
        void settle()
        {
            if (! focused)
            {
                focused = true;
                EXPECT_TRUE (holdInputFocus (window)) << "the window is shown and takes the focus";
            }

            EXPECT_TRUE (runMessageLoopUntil ([this] { return display.paints > 0; }, 30000)) << "the display is painted";

            for (int tries = 0; tries < 50; ++tries)
            {
                const auto before = display.paints;
                runMessageLoopFor (150);

                if (display.paints == before)
                    return;
            }
        }

        TW_MidiKeyboardComponent keyboard;
        CountingDisplay display;
        juce::Component window;
        bool focused = false;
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
    ShownNoteDisplay shown (*synth);
    auto& display = shown.display;
    const auto settle = [&] { shown.settle(); };

    settle();
    const auto idle = display.paints;
    display.update();
    runMessageLoopFor (50);
    EXPECT_EQ (display.paints, idle);   // no notes: no repaint

    // A note with pressure, so its dot shows (a note without any has no dot to draw).
    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    on.addEvent (juce::MidiMessage::channelPressureChange (1, 100), 1);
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
}

// The display repainted its whole area, the keyboard's, 15 times a second while a note was held,
// though nothing moved: the keyboard beneath was painted again with it.
TEST_F (MPE_NoteDisplayTest, AStillNoteRepaintsNothingAndANewOneOnlyItsDot)
{
    ShownNoteDisplay shown (*synth);
    auto& display = shown.display;
    auto& keyboard = shown.keyboard;
    const auto settle = [&] { shown.settle(); };

    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    on.addEvent (juce::MidiMessage::channelPressureChange (1, 100), 1);
    playBlock (on);
    display.update();
    settle();

    const auto still = display.paints;

    for (int k = 0; k < 3; ++k)
    {
        display.update();
        runMessageLoopFor (50);
    }

    EXPECT_EQ (display.paints, still) << "a held note that does not move";

    // A second note: only its dot is painted.
    const auto span = MPE_NoteDisplay::visibleNotes ((float) keyboard.getKeyX (0), (float) keyboard.getKeyX (127), 800.0f);
    juce::MidiBuffer second;
    second.addEvent (juce::MidiMessage::noteOn (1, 72, 1.0f), 0);
    second.addEvent (juce::MidiMessage::channelPressureChange (1, 100), 1);
    playBlock (second);
    display.clips.clear();
    display.update();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display.paints > still; }, 30000));

    const auto snapshot = synth->getNoteSnapshot();
    ASSERT_EQ (snapshot.numNotes, 2);
    const auto& note = std::abs (snapshot.notes[0].pitch - 72.0f) < 0.5f ? snapshot.notes[0] : snapshot.notes[1];
    const auto newDot = MPE_NoteDisplay::dotFor (note.pitch, note.pressure, note.timbre, span, 800, 120)
                            .getSmallestIntegerContainer().expanded (2);
    ASSERT_FALSE (newDot.isEmpty());

    for (const auto& clip : display.clips)
        EXPECT_TRUE (newDot.contains (clip)) << clip.toString() << " painted, the new dot is " << newDot.toString();

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    off.addEvent (juce::MidiMessage::noteOff (1, 72), 0);
    playBlock (off);
}
