#pragma once

#include <juce_core/juce_core.h>

/** Whether the program can show a window at all.

    On Linux the windowing library opens the X display that DISPLAY names (":0.0" when it is
    unset) the first time a window or the desktop is asked for, and a program without one crashes
    there. This check opens and closes a connection of its own first, so the program can say what
    is missing and end instead. Elsewhere a display is always there.

    Threads: the message thread, before the first window is created.
*/
class DisplayConnection
{
public:
    /** True when a display can be opened; otherwise false, with the reason in problem. */
    static bool isAvailable (juce::String& problem);
};
