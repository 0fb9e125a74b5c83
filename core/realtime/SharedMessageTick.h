#pragma once

#include <juce_events/juce_events.h>

/** One 33 ms message-thread tick for the process's polls of what other threads leave behind
    (flags raised by the audio thread, queues, the polling views' shared tick), in place of a
    juce::Timer each: JUCE's timer thread hands each timer's callback over at its own moment, and
    every one is a wake of the message thread.

    While a window's display refresh drives it (refreshed(), called by the views' layer at each
    refresh), the tick comes at the first refresh due after each 33 ms, which wakes nothing of its
    own, and the timer only looks in every half second, taking over once the refreshes stop.

    Threads: add and remove from any thread that is not real-time, never while holding a lock
    that a client's tick takes (a removal waits for a running tick); the ticks, and refreshed(),
    on the message thread, with the tick's own lock held.
*/
class SharedMessageTick
{
public:
    static constexpr int tickMs = 33;

    /** What the tick calls. */
    struct Client
    {
        virtual ~Client() = default;

        /** Message thread, every tick while added. */
        virtual void sharedTick() = 0;
    };

    /** Calls the client at every tick from now on (once, however often it is added). */
    static void add (Client&);

    /** Stops calling it; waits for a tick that runs on another thread. */
    static void remove (Client&);

    /** Message thread: a display refresh. Ticks when a tick is due (within half a refresh). */
    static void refreshed();

    /** How many ticks have run in this process, and how many of them came from the timer
        rather than a display refresh (for checks).
    */
    static int getNumTicks() noexcept;
    static int getNumTimerTicks() noexcept;
};
