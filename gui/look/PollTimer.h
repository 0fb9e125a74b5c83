#pragma once

#include "core/realtime/SharedMessageTick.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A timer for views that poll (a level, a flag, a value another thread writes), in place of a
    juce::Timer of their own: every PollTimer of the process is called from one shared 33 ms
    message-thread tick (SharedMessageTick, which the lower layers' polls share too). JUCE's
    timer thread wakes, and wakes the message thread, for each timer callback it hands over at
    its own moment; an editor holds dozens of polling views, so one shared tick costs a fraction
    of their separate ones.

    The interval is rounded down to whole ticks of 33 ms (at least one), so a poll is never
    slower than asked. The views' polls take part in the tick only while some PollTimer runs.

    While a window shows an editor, the tick rides on that window's display refresh instead
    (RefreshDrive): the refresh wakes the message thread 60-75 times a second anyway, and a tick
    at the first refresh due after each 33 ms costs no wake of its own (ticks come 33 ms apart
    on average, each within half a refresh of its time). Polls that repaint then repaint in the
    same refresh.

    Threads: message thread only.
*/
class PollTimer
{
public:
    static constexpr int tickMs = SharedMessageTick::tickMs;

    PollTimer() = default;
    virtual ~PollTimer();

    /** Called on the message thread at the interval while the timer runs. */
    virtual void timerCallback() = 0;

    /** Starts (or restarts) calling back at about this interval. */
    void startTimer (int intervalMs);
    void startTimerHz (int timesPerSecond)                  { startTimer (1000 / juce::jmax (1, timesPerSecond)); }
    void stopTimer() noexcept;

    bool isTimerRunning() const noexcept                    { return ticksPerCallback > 0; }

    /** The interval asked for, or 0 while stopped. */
    int getTimerInterval() const noexcept                   { return askedIntervalMs; }

    /** How many shared ticks have run in this process so far (for checks). */
    static int getNumTicks() noexcept;

    /** How many of the process's shared ticks came from the timer rather than a display refresh
        (for checks).
    */
    static int getNumTimerTicks() noexcept;

    //==============================================================================
    /** Drives the shared tick from the display refresh of the window a component is on, for as
        long as it exists (an editor holds one). Several drives share the tick: it comes at the
        first refresh at which it is due. While refreshes drive it, the shared timer only looks
        in every half second and takes over once they have stopped (the window went away).
    */
    class RefreshDrive
    {
    public:
        explicit RefreshDrive (juce::Component& componentOnWindow);

    private:
        juce::VBlankAttachment refresh;

        JUCE_DECLARE_NON_COPYABLE (RefreshDrive)
    };

private:
    friend class PollTimerTicks;

    int askedIntervalMs = 0, ticksPerCallback = 0, ticksLeft = 0;
    juce::uint32 lastTick = 0;

    JUCE_DECLARE_NON_COPYABLE (PollTimer)
};
