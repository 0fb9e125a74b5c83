#include "gui/look/PollTimer.h"

#include <algorithm>
#include <vector>

/** The one juce::Timer behind every running PollTimer, or the display refreshes that drive it.

    Threads: message thread only.
*/
class PollTimerTicks final : private juce::Timer
{
public:
    static PollTimerTicks& get()
    {
        static PollTimerTicks ticks;
        return ticks;
    }

    void add (PollTimer& member)
    {
        if (std::find (members.begin(), members.end(), &member) == members.end())
            members.push_back (&member);

        member.lastTick = tickCount;    // the first call comes a whole interval later

        if (! isTimerRunning())
        {
            nextTickMs = now() + PollTimer::tickMs;
            startTimer (isDriven() ? watchMs : PollTimer::tickMs);
        }
    }

    void remove (PollTimer& member) noexcept
    {
        const auto found = std::find (members.begin(), members.end(), &member);

        if (found == members.end())
            return;

        *found = members.back();       // the last one takes the leaving one's place
        members.pop_back();

        if (members.empty())
            stopTimer();
    }

    int getNumTicks() const noexcept                        { return (int) tickCount; }
    int getNumTimerTicks() const noexcept                   { return numTimerTicks; }

    /** A display refresh: ticks when a tick is due (within half a refresh of its time). */
    void refreshed()
    {
        const auto time = now();
        lastRefreshMs = time;

        if (members.empty())
            return;

        // Refreshes drive the tick: the timer only watches for them to stop.
        if (getTimerInterval() != watchMs)
            startTimer (watchMs);

        if (time < nextTickMs - halfRefreshMs)
            return;

        // Behind by more than a tick (a busy message thread): the next one a whole tick on.
        nextTickMs = time - nextTickMs > PollTimer::tickMs ? time + PollTimer::tickMs : nextTickMs + PollTimer::tickMs;
        tick();
    }

private:
    static constexpr int watchMs = 500;
    static constexpr double halfRefreshMs = 6.0;

    static double now() noexcept                            { return juce::Time::getMillisecondCounterHiRes(); }

    bool isDriven() const noexcept                          { return now() - lastRefreshMs < 2.0 * PollTimer::tickMs; }

    void timerCallback() override
    {
        if (isDriven())
            return;

        // The refreshes stopped (their window went): the timer ticks again.
        if (getTimerInterval() != PollTimer::tickMs)
            startTimer (PollTimer::tickMs);

        ++numTimerTicks;
        nextTickMs = now() + PollTimer::tickMs;
        tick();
    }

    void tick()
    {
        ++tickCount;

        // From the end: a member stopped or destroyed by another's callback hands its place to
        // the last one, which has had its turn (lastTick tells), so none is skipped or run twice.
        for (auto i = members.size(); i > 0; --i)
        {
            if (i > members.size())
                continue;

            auto* member = members[i - 1];

            if (member->lastTick == tickCount)
                continue;

            member->lastTick = tickCount;

            if (--member->ticksLeft <= 0)
            {
                member->ticksLeft = member->ticksPerCallback;
                member->timerCallback();
            }
        }
    }

    std::vector<PollTimer*> members;
    juce::uint32 tickCount = 0;
    int numTimerTicks = 0;
    double nextTickMs = 0.0, lastRefreshMs = -1.0e9;
};

//==============================================================================
PollTimer::~PollTimer()
{
    stopTimer();
}

void PollTimer::startTimer (int intervalMs)
{
    if (intervalMs <= 0)
    {
        stopTimer();
        return;
    }

    askedIntervalMs = intervalMs;
    ticksPerCallback = juce::jmax (1, intervalMs / tickMs);
    ticksLeft = ticksPerCallback;
    PollTimerTicks::get().add (*this);
}

void PollTimer::stopTimer() noexcept
{
    if (ticksPerCallback == 0)
        return;

    askedIntervalMs = ticksPerCallback = ticksLeft = 0;
    PollTimerTicks::get().remove (*this);
}

int PollTimer::getNumTicks() noexcept
{
    return PollTimerTicks::get().getNumTicks();
}

int PollTimer::getNumTimerTicks() noexcept
{
    return PollTimerTicks::get().getNumTimerTicks();
}

//==============================================================================
PollTimer::RefreshDrive::RefreshDrive (juce::Component& componentOnWindow)
    : refresh (&componentOnWindow, [] { PollTimerTicks::get().refreshed(); })
{
}
