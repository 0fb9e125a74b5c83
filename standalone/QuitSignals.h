#pragma once

#include <functional>

/** Turns SIGTERM and SIGINT into the program's ordinary quit, so that a program ended from a
    terminal, a session manager or a service stops as the close button stops it, saving what it
    keeps.

    The signal handler only writes one byte to a pipe (async-signal-safe); the message loop reads
    it and calls onQuitRequest on the message thread. A second signal of the same kind ends the
    process at once, as the handler puts the default action back when it runs.

    Message thread; one installation per process.
*/
class QuitSignals
{
public:
    /** Installs the handlers; false when the pipe or a handler could not be set up. */
    static bool install (std::function<void()> onQuitRequest);

    /** Restores the default actions and closes the pipe. */
    static void uninstall();
};
