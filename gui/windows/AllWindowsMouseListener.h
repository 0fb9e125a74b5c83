#pragma once

#include "gui/look/PollTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Hands a listener the mouse events of every window of the program: it is added as a mouse
    listener, with the nested children's events, to each window on the desktop, and to each new
    one within 100 ms of its appearing (looked for on the shared poll tick).

    In place of the desktop's global mouse listener, which hears the same events but, while any
    global listener exists, makes the desktop poll the pointer's position every 100 ms (a round
    trip to the display each, and a wake of the message thread) for the moves outside the
    program's windows, which nothing here needs.

    Threads: message thread only. The listener must outlive this.
*/
class AllWindowsMouseListener : private PollTimer
{
public:
    explicit AllWindowsMouseListener (juce::MouseListener& listener);
    ~AllWindowsMouseListener() override;

    /** How many windows it listens to now (for checks). */
    int getNumWindows() const noexcept                         { return (int) watched.size(); }

private:
    void timerCallback() override                              { watchNewWindows(); }
    void watchNewWindows();

    juce::MouseListener& listener;
    std::vector<juce::Component::SafePointer<juce::Component>> watched;

    JUCE_DECLARE_NON_COPYABLE (AllWindowsMouseListener)
};
