#include "gui/look/PollTimer.h"

#include "core/realtime/SharedMessageTick.h"

#include <algorithm>
#include <vector>

/** The shared tick's client behind every running PollTimer.

    Threads: message thread only.
*/
class PollTimerTicks final : private SharedMessageTick::Client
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

        if (! ticking)
        {
            ticking = true;
            SharedMessageTick::add (*this);
        }
    }

    void remove (PollTimer& member) noexcept
    {
        const auto found = std::find (members.begin(), members.end(), &member);

        if (found == members.end())
            return;

        *found = members.back();       // the last one takes the leaving one's place
        members.pop_back();

        if (members.empty() && ticking)
        {
            ticking = false;
            SharedMessageTick::remove (*this);
        }
    }

    int getNumTicks() const noexcept                        { return (int) tickCount; }

private:
    void sharedTick() override                              { tick(); }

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
    bool ticking = false;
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
    return SharedMessageTick::getNumTimerTicks();
}

//==============================================================================
PollTimer::RefreshDrive::RefreshDrive (juce::Component& componentOnWindow)
    : refresh (&componentOnWindow, [] { SharedMessageTick::refreshed(); })
{
}
