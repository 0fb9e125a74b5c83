#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Holds a worker thread midway through its work until its owner asks it to exit: a test's way
    to make a thread busy exactly as long as the stop takes, with no timing involved.

    The worker (a juce::Thread) calls hold() from a hook in its work; the test waits with
    isReached() until it is held, then destroys or stops the owner. hold() returns once the
    thread's exit flag is set.
*/
class ExitSignalGate
{
public:
    /** On the worker's thread: waits until that thread is signalled to exit (at most timeoutMs).
        True when the signal came. Only the first call holds; later ones return at once.
    */
    bool hold (int timeoutMs = 30000)
    {
        if (reached.exchange (true))
            return true;

        auto* thread = juce::Thread::getCurrentThread();

        if (thread == nullptr)
            return false;

        struct Listener : juce::Thread::Listener
        {
            explicit Listener (juce::WaitableEvent& e) : event (e) {}
            void exitSignalSent() override    { event.signal(); }
            juce::WaitableEvent& event;
        } listener (signalled);

        thread->addListener (&listener);
        const auto came = thread->threadShouldExit() || signalled.wait (timeoutMs);
        thread->removeListener (&listener);
        return came;
    }

    /** True once a worker is held (or has passed the gate). Any thread. */
    bool isReached() const noexcept    { return reached.load(); }

private:
    std::atomic<bool> reached { false };
    juce::WaitableEvent signalled;
};
