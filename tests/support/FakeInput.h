#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** Mouse and key events sent through the X server's test extension (XTest), on a connection of
    the test's own: the server delivers them to whichever window is under the pointer or has the
    focus, exactly as it delivers a person's clicks and key presses. Also reads and sets a
    window's minimised state the way a window manager records it (WM_STATE).

    libX11 and libXtst are loaded at run time; without a display or the extension isOpen() is
    false and every call does nothing.
*/
class FakeInput
{
public:
    FakeInput();
    ~FakeInput();

    bool isOpen() const noexcept;

    /** A left click at a point of the screen (physical pixels). */
    void click (juce::Point<int> screenPosition);

    /** Moves the pointer to a point of the screen (physical pixels), a button held or not. */
    void moveTo (juce::Point<int> screenPosition);

    /** Presses or releases the left button where the pointer is (a drag: press, moves, release). */
    void setButtonDown (bool down);

    /** Moves the pointer to the primary display's last pixel, where no test window opens, and
        returns that point: a pointer left there hovers nothing (a hovered knob's label would show
        its value and then paint its name again).
    */
    juce::Point<int> moveOffTheWindows();

    /** A press and release of the key that types a character. */
    void typeKey (char character);

    /** Presses or releases the key that types a character. */
    void setKeyDown (char character, bool down);

    /** Records a window as minimised (iconic) or normal, as a window manager does. */
    void setMinimisedState (juce::uint64 window, bool minimised);

    /** Gives a window the keyboard focus. */
    void focus (juce::uint64 window);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (FakeInput)
};
