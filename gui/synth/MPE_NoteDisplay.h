#pragma once

#include "gui/look/ColorShiftingComponent.h"

class MorvelAP;
class TW_MidiKeyboardComponent;

/** The overlay over the on-screen keyboard that draws every held note as a dot: across at its
    pitch (note plus bend) on the keyboard's key geometry, up by its timbre, sized and tinted by
    its pressure. It reads the notes from the synthesiser's published note snapshot, repaints every
    66 ms while notes are held and once more after the last one ends, and takes no mouse clicks.

    Threads: message thread.
*/
class MPE_NoteDisplay : public ColorShiftingComponent,
                        private juce::Timer
{
public:
    MPE_NoteDisplay (MorvelAP& processor, TW_MidiKeyboardComponent& keyboard);
    ~MPE_NoteDisplay() override;

    /** The visible note span for keyboard x positions x0 (note 0) and x127 (note 127) over a
        width; an empty span when the keys have no extent.
    */
    static juce::Range<float> visibleNotes (float x0, float x127, float width) noexcept;

    /** The dot of a note: empty when outside the span (or the span is empty). */
    static juce::Rectangle<float> dotFor (float pitch, float pressure, float timbre, juce::Range<float> span,
                                          int width, int height) noexcept;

    void paint (juce::Graphics&) override;

    /** The timer's work: repaints while notes play and once after. */
    void update();

private:
    void timerCallback() override                              { update(); }

    MorvelAP& processor;
    TW_MidiKeyboardComponent& keyboard;
    int lastNoteCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPE_NoteDisplay)
};
