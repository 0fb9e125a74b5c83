#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Stopping a worker thread by waiting for it, never by killing it.

    A thread killed by force (what juce::Thread::stopThread does when its time-out runs out) may
    hold locks - its owner's, JUCE's, the C library's allocator lock - and leave objects half
    changed; the process deadlocks or aborts later, far from the cause. So a worker is asked to
    exit, woken from whatever it waits on, and then waited for without a time limit.

    What this asks of the thread: its loops check threadShouldExit(), its waits are wait() (which
    the stop always notifies) or something the wake function ends (a cancelled transfer, a closed
    socket, a request flag), and its long work checks the flag between steps.
*/
namespace ThreadStopping
{
    /** Signals the thread to exit, calls wake (which ends whatever the thread may be waiting on
        besides its own wait(): cancels its transfer, closes its socket, sets a request flag),
        notifies it, and waits for it to return from run(), however long that takes.

        Returns at once for a thread that is not running (wake is still called, so a caller's
        clean-up runs either way). Never from the thread itself; the caller must not hold a lock
        the thread needs before it can see the request.
    */
    void stopAndWait (juce::Thread& thread, const std::function<void()>& wake = {});
}
