#pragma once

#include "effects/processors/glitch/ChanceSequence.h"
#include "gui/look/ColorShiftingComponent.h"

/** The sixteen step probabilities of a ChanceSequence as bars over a background banded in beats,
    with the step that fired last in the accent colour and the play position as a line. Pressing
    or dragging sets the step under the pointer to the height of the pointer (top 1, bottom 0).

    A 100 ms timer follows the fired step and the play position; it repaints only when either
    moved, so a stopped transport costs no repaints. Nothing is drawn below 80 pixels of width.

    Threads: message thread. Steps are written and the fired step read through the sequence's
    atomics; the index written is always clamped into the sequence.
*/
class ChanceSequenceUI : public ColorShiftingComponent,
                         private juce::Timer
{
public:
    explicit ChanceSequenceUI (ChanceSequence& sequence);
    ~ChanceSequenceUI() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    /** The step a pointer at x selects on a display w wide, or -1 left of 0 or right of w. */
    static int stepForX (int x, int w) noexcept;

    /** The probability a pointer at y sets on a display h high (clamped to 0 .. 1). */
    static float valueForY (int y, int h) noexcept;

    /** The x of the play line: the position within a bar of `numerator` quarter notes. */
    static int playLineX (double ppq, int numerator, int w) noexcept;

    /** The bar of step c on a w x h display for probability f. */
    static juce::Rectangle<float> stepBar (int c, float f, int w, int h) noexcept;

    /** The x the play line stands at now (from the shared play head). */
    int currentPlayLineX() const;

    static constexpr int minWidth = 80;

private:
    void timerCallback() override;
    void setStepFromMouse (const juce::MouseEvent&);

    ChanceSequence& sequence;
    int paintedStep = -2, paintedLineX = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChanceSequenceUI)
};
