#pragma once

namespace juce { class Component; }

/** Gives a window the test shows the input focus of its X display and waits, at most timeoutMs,
    until JUCE has seen it arrive; true when the window holds it.

    JUCE closes a pop-up menu at its first check (a timer, some 50 ms after it opens, or the next
    mouse event after 10 ms) unless the process counts as the foreground one, which on Linux means
    that one of its windows received the focus (a FocusIn from the server) or asked for it. A
    person's click gives it: JUCE asks for the focus whenever the server reports a button press on a
    window. Events a test sends through a window's peer skip that step, and on a display without a
    window manager nobody else gives a window the focus: without this a menu opened by such a
    click stays open only as long as its first check is late, which depends on the machine's load.

    The keyboard focus inside the process (Component::getCurrentlyFocusedComponent) is what it was
    before; JUCE's own reaction to the window gaining the focus has run when this returns, so it
    does not land in the middle of the test.

    Threads: the message thread, with the window on the desktop.
*/
bool holdInputFocus (juce::Component& window, int timeoutMs = 30000);

/** Whether the window holds its display's input focus and JUCE counts the process as the
    foreground one: what a pop-up menu opened from the window needs to stay open. */
bool holdsInputFocus (juce::Component& window);
