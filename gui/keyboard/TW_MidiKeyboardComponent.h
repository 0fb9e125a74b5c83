#pragma once

#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/PollTimer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>

class TW_MidiKeyboardComponent;

/** An octave button of the on-screen keyboard: moves its first visible key by one octave. */
class TW_MidiKeyboardUpDownButton : public juce::Button
{
public:
    TW_MidiKeyboardUpDownButton (TW_MidiKeyboardComponent& owner, int delta);

    void clicked() override;
    void paintButton (juce::Graphics&, bool isOver, bool isDown) override;

private:
    TW_MidiKeyboardComponent& keyboard;
    int delta;
};

//==============================================================================
/** The on-screen piano keyboard. Mouse sources (several fingers at once) and the computer keys
    "awsedftgyhujkolp;" play notes into a juce::MidiKeyboardState, whose notes from MIDI light the
    keys. It scrolls by octave buttons and the mouse wheel and tells other displays where each key
    is (getKeyX).

    Threads: message thread, except the state listener, which may run on the audio thread and
    only sets a flag that the 50 ms timer reads.
*/
class TW_MidiKeyboardComponent : public ColorShiftingComponent,
                                 public juce::MidiKeyboardState::Listener,
                                 public juce::ChangeBroadcaster,
                                 private PollTimer
{
public:
    enum Orientation { horizontalKeyboard = 0, verticalKeyboardFacingLeft = 1, verticalKeyboardFacingRight = 2 };

    TW_MidiKeyboardComponent (juce::MidiKeyboardState& state, int orientation);
    ~TW_MidiKeyboardComponent() override;

    //==============================================================================
    /** x and width of a key, from the start of note 0, for a key width. */
    virtual juce::Range<int> getKeyPosition (int note, float keyWidth) const;
    int getKeyX (int note) const;
    juce::Rectangle<int> getRectangleForKey (int note) const;

    /** The note under a point (-1 for none) and the velocity proportion the point gives. */
    int xyToNote (juce::Point<float>, float& proportion) const;

    void setLowestVisibleKey (float note);
    float getLowestVisibleKey() const noexcept               { return firstKey; }
    void setKeyWidth (float width);
    float getKeyWidth() const noexcept                       { return keyWidth; }
    void setAvailableRange (int lowest, int highest);
    void setVelocity (float v, bool fromPosition)            { velocity = v; useMousePositionForVelocity = fromPosition; }
    void setMidiChannel (int channel)                        { midiChannel = juce::jlimit (1, 16, channel); }

    virtual juce::String getWhiteKeyText (int note);
    bool areOctaveButtonsShown() const                       { return scrollDown.isVisible(); }
    void releaseAllKeys()                                    { resetAnyKeysInUse(); }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    void colourChanged() override                            { repaint(); }

    /** Called on every tick of the 50 ms timer before the keys are checked: where the owner
        brings the notes its processor received into the state.
    */
    std::function<void()> pullIncomingNotes;

    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override    { shouldCheckState = true; }
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override   { shouldCheckState = true; }

    /** What a mouse source (finger) at a point does: over a key, pressing, sliding or lifting.
        A key is released only when no other source still holds it.
    */
    void updateNoteUnderMouse (juce::Point<float>, bool isDown, int sourceIndex);

    /** Brings the drawn keys up to date with the state (the timer's work). */
    void syncKeysFromState();

    static bool isBlackKey (int note) noexcept               { return ((1 << (note % 12)) & 0x54a) != 0; }

protected:
    virtual void drawWhiteKey (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                               juce::Colour lineColour, juce::Colour textColour);
    virtual void drawBlackKey (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                               juce::Colour noteFillColour);

    /** Whether a mapped computer key is held now (asks the windowing system). */
    virtual bool isComputerKeyDown (const juce::KeyPress& key) const  { return key.isCurrentlyDown(); }

public:
    virtual void drawOctaveButton (juce::Graphics&, int w, int h, bool isOver, bool isDown, bool up);

private:
    void timerCallback() override;
    void releaseMouseNote (int sourceIndex);
    void resetAnyKeysInUse();
    void repaintNote (int note);
    bool isNoteOn (int note) const;
    bool isMouseOverNote (int note) const;
    int keyAlong (int note) const                            { return getKeyPosition (note, keyWidth).getStart() - getKeyPosition (rangeStart, keyWidth).getStart(); }
    float lengthAlong() const                                { return (float) (orientation == horizontalKeyboard ? getWidth() : getHeight()); }
    float depthAcross() const                                { return (float) (orientation == horizontalKeyboard ? getHeight() : getWidth()); }
    int noteAtAlong (float along) const;

    juce::MidiKeyboardState& state;
    int xOffset = 0;
    int blackNoteLength = 1;
    float keyWidth = 16.0f;
    int orientation;
    int midiChannel = 1;
    int midiInChannelMask = 0xffff;
    float velocity = 1.0f;
    std::array<int, 10> mouseOverNotes, mouseDownNotes;
    juce::BigInteger keysPressed, keysCurrentlyDrawnDown;
    std::atomic<bool> shouldCheckState { false };
    int rangeStart = 0, rangeEnd = 127;
    float firstKey = 48.0f;
    bool canScroll = true;
    bool useMousePositionForVelocity = true;
    TW_MidiKeyboardUpDownButton scrollDown { *this, -1 }, scrollUp { *this, 1 };
    juce::Array<juce::KeyPress> keyPresses;
    juce::Array<int> keyPressNotes;
    int keyMappingOctave = 6;
    int octaveNumForMiddleC = 3;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_MidiKeyboardComponent)
};
