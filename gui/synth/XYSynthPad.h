#pragma once

#include "framework/parameters/MidiParam.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/PollTimer.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** A touch surface that plays the synthesiser from the mouse: the horizontal position chooses a
    pitch around middle C (shifted by the key, spread over the range, snapped up to the scale),
    played through the on-screen keyboard state as if a key were held; the vertical position is
    recorded (and set by the fader at the right edge). X and Y are values of the pad itself (not host parameters); a change of X from
    elsewhere (a mapping) plays too.

    A press plays a note that stays on until mouse-up; a drag changes it only when the snapped
    note changes (note-off first). The note held when the pad goes is released. With the scale
    "none" the pitch's fraction is dropped: the pad plays whole notes.

    Threads: message thread.
*/
class XYSynthPad : public ColorShiftingComponent,
                   private juce::ChangeListener,
                   private PollTimer
{
public:
    explicit XYSynthPad (juce::MidiKeyboardState& keyboardState);
    ~XYSynthPad() override;

    /** The scale masks (bit k: k semitones above the key belong to the scale); 1 means none. */
    enum Scale
    {
        none = 1, semis = 4095, major = 2741, minor = 1453, majorPentatonic = 661,
        minorPentatonic = 1193, majorBlues = 669, minorBlues = 1257
    };

    /** The pitch (a note number, fractional with the scale "none") for a position x (0..1). */
    static float pitchFor (float x, int key, int rangeSemitones, int scaleMask) noexcept;

    /** Plays the note of a position x (0..1) with the current key, scale and range. */
    void playAt (float x);

    int getCurrentNote() const noexcept                       { return currentNote; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::ComboBox keyBox { "key" }, scaleBox { "scale" }, rangeBox { "range" };
    MidiParam yParameter, xParameter;

    /** "auto": the dot follows X and Y wherever they are set from (the Y slider, a mapping),
        checked every 33 ms while it is on and repainted only when they moved.
    */
    juce::DrawableButton autoButton { "auto", juce::DrawableButton::ImageFitted };

    /** The fader of Y, along the pad's right edge. */
    std::unique_ptr<TW_Slider> ySlider;

    /** The dot's position as fractions of the width and height (y from the bottom). */
    juce::Point<float> getDotPosition() const noexcept        { return { xPosition, yPosition }; }
    bool isFollowingValues() const noexcept                   { return isTimerRunning(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void autoChanged();
    void lookAndFeelChanged() override;
    void setFromMouse (float x, float y);
    void releaseNote();

    juce::MidiKeyboardState& keyboardState;
    bool pressed = false;
    int currentNote = 0;
    float xPosition = -1.0f, yPosition = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYSynthPad)
};
