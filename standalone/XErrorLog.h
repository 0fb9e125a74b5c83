#pragma once

/** Keeps an X protocol error from ending the program: each one becomes a line on the standard
    error and the request that caused it simply fails.

    Xlib's own handler prints the error and exits. On a shared display a window of another client
    can vanish between the moment a program learns its id (the focus, a child in the window tree)
    and the moment it asks about it, so a BadWindow is an ordinary event there, not a fault of the
    program; every caller of a query checks the status it returns. JUCE installs a silent handler
    only in a JUCE application (not in a program that merely links JUCE, such as the test runner),
    and any library may replace the handler later; this one is ours, installed where the program
    decides.

    The handler is process-wide (Xlib has one for all connections). libX11 is loaded at run time,
    as the windowing code does; without it nothing happens.

    Threads: install from the message thread; in a JUCE application after the desktop has been
    created (JUCE installs its own handler when it opens the display, and would replace this one).
*/
class XErrorLog
{
public:
    /** Installs the handler; false when libX11 cannot be loaded. */
    static bool install();

    /** How many X errors the handler has logged in this process. Any thread. */
    static int getNumLogged() noexcept;
};
