#include "core/realtime/SharedMessageTick.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{
    std::atomic<int> sharedTicks { 0 }, sharedTimerTicks { 0 };

    /** The clients, and the one juce::Timer that ticks them while no display refresh does. Never
        destroyed: clients that are statics of their own may leave it at the process's exit.

        JUCE may shut down and start again in one process while the clock lives on: a plug-in's
        library stays loaded after its last instance goes, and the next instance starts JUCE
        afresh. Its shutdown deletes the thread behind every juce::Timer without stopping them, so
        a timer left running would never tick again; the clock's timer is stopped then (TimerOwner),
        and the next client added starts it under the new message manager.
    */
    class SharedMessageTickClock final : private juce::Timer
    {
    public:
        static SharedMessageTickClock& get()
        {
            static auto* clock = new SharedMessageTickClock();
            return *clock;
        }

        void add (SharedMessageTick::Client& client)
        {
            const juce::ScopedLock sl (lock);

            if (std::find (clients.begin(), clients.end(), &client) == clients.end())
                clients.push_back (&client);

            // Also for a client added before: the timer may have gone with a shutdown of JUCE.
            if (! isTimerRunning() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            {
                nextTickMs = now() + SharedMessageTick::tickMs;
                startTimerOwned (isDriven() ? watchMs : SharedMessageTick::tickMs);
            }
        }

        void remove (SharedMessageTick::Client& client)
        {
            const juce::ScopedLock sl (lock);
            const auto found = std::find (clients.begin(), clients.end(), &client);

            if (found == clients.end())
                return;

            *found = clients.back();        // the last one takes the leaving one's place
            clients.pop_back();

            if (clients.empty())
                stopTimer();
        }

        void refreshed()
        {
            const juce::ScopedLock sl (lock);
            const auto time = now();
            lastRefreshMs = time;

            if (clients.empty())
                return;

            // Refreshes drive the tick: the timer only watches for them to stop.
            if (getTimerInterval() != watchMs)
                startTimerOwned (watchMs);

            if (time < nextTickMs - halfRefreshMs)
                return;

            // Behind by more than a tick (a busy message thread): the next one a whole tick on.
            nextTickMs = time - nextTickMs > SharedMessageTick::tickMs ? time + SharedMessageTick::tickMs
                                                                       : nextTickMs + SharedMessageTick::tickMs;
            tick();
        }

    private:
        /** Deleted with JUCE's other singletons at its shutdown: stops the clock's timer then. */
        struct TimerOwner final : private juce::DeletedAtShutdown
        {
            explicit TimerOwner (SharedMessageTickClock& c) : clock (c) {}
            ~TimerOwner() override              { clock.timerThreadEnds(); }

            SharedMessageTickClock& clock;
        };

        /** Called with the lock held. */
        void startTimerOwned (int intervalMs)
        {
            startTimer (intervalMs);

            // After the start, which makes the timers' thread: the owner is deleted before it.
            if (timerOwner == nullptr)
                timerOwner = new TimerOwner (*this);
        }

        void timerThreadEnds()
        {
            const juce::ScopedLock sl (lock);
            stopTimer();
            timerOwner = nullptr;
        }

        static constexpr int watchMs = 500;
        static constexpr double halfRefreshMs = 6.0;

        static double now() noexcept                    { return juce::Time::getMillisecondCounterHiRes(); }

        bool isDriven() const noexcept                  { return now() - lastRefreshMs < 2.0 * SharedMessageTick::tickMs; }

        void timerCallback() override
        {
            const juce::ScopedLock sl (lock);

            if (isDriven())
                return;

            // The refreshes stopped (their window went): the timer ticks again.
            if (getTimerInterval() != SharedMessageTick::tickMs)
                startTimerOwned (SharedMessageTick::tickMs);

            sharedTimerTicks.fetch_add (1, std::memory_order_relaxed);
            nextTickMs = now() + SharedMessageTick::tickMs;
            tick();
        }

        /** Called with the lock held. */
        void tick()
        {
            sharedTicks.fetch_add (1, std::memory_order_relaxed);

            // By index: a client's tick may add or remove clients on this thread (the lock lets
            // it in again); one moved by that is at worst ticked twice or at the next tick.
            for (size_t i = 0; i < clients.size(); ++i)
                clients[i]->sharedTick();
        }

        juce::CriticalSection lock;
        std::vector<SharedMessageTick::Client*> clients;
        double nextTickMs = 0.0, lastRefreshMs = -1.0e9;
        TimerOwner* timerOwner = nullptr;       // owned by JUCE's list of what it deletes at shutdown
    };
}

void SharedMessageTick::add (Client& client)        { SharedMessageTickClock::get().add (client); }
void SharedMessageTick::remove (Client& client)     { SharedMessageTickClock::get().remove (client); }
void SharedMessageTick::refreshed()                 { SharedMessageTickClock::get().refreshed(); }
int SharedMessageTick::getNumTicks() noexcept       { return sharedTicks.load (std::memory_order_relaxed); }
int SharedMessageTick::getNumTimerTicks() noexcept  { return sharedTimerTicks.load (std::memory_order_relaxed); }
