#pragma once

#include <juce_events/juce_events.h>

/** A timer for views that poll (a level, a flag, a value another thread writes), in place of a
    juce::Timer of their own: every PollTimer of the process is called from one shared 33 ms
    message-thread timer. JUCE's timer thread wakes, and wakes the message thread, for each
    timer callback it hands over at its own moment; an editor holds dozens of polling views, so
    one shared tick costs a fraction of their separate ones.

    The interval is rounded down to whole ticks of 33 ms (at least one), so a poll is never
    slower than asked. The shared timer runs only while some PollTimer runs.

    Threads: message thread only.
*/
class PollTimer
{
public:
    static constexpr int tickMs = 33;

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

private:
    friend class PollTimerTicks;

    int askedIntervalMs = 0, ticksPerCallback = 0, ticksLeft = 0;
    juce::uint32 lastTick = 0;

    JUCE_DECLARE_NON_COPYABLE (PollTimer)
};
