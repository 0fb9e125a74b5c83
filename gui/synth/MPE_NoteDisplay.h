#pragma once

#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/PollTimer.h"

#include <array>

class MorvelAP;
class TW_MidiKeyboardComponent;

/** The overlay over the on-screen keyboard that draws every held note as a dot: across at its
    pitch (note plus bend) on the keyboard's key geometry, up by its timbre, sized and tinted by
    its pressure. It reads the notes from the synthesiser's published note snapshot every 66 ms
    and repaints only the dots that moved, changed or went (a held note that does not move costs
    no paint, of itself or of the keyboard beneath), and takes no mouse clicks.

    Threads: message thread.
*/
class MPE_NoteDisplay : public ColorShiftingComponent,
                        private PollTimer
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

    /** The timer's work: repaints the areas of the dots that differ from those shown. */
    void update();

private:
    static constexpr int maxDots = 16;
    using Dots = std::array<juce::Rectangle<int>, maxDots>;

    void timerCallback() override                              { update(); }

    /** The pixels of each held note's dot now (empty for a note off the keys); the count. */
    int currentDots (Dots&) const;

    MorvelAP& processor;
    TW_MidiKeyboardComponent& keyboard;
    Dots shownDots;
    int numShownDots = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPE_NoteDisplay)
};
