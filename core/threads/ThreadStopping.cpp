#include "core/threads/ThreadStopping.h"

void ThreadStopping::stopAndWait (juce::Thread& thread, const std::function<void()>& wake)
{
    jassert (juce::Thread::getCurrentThread() != &thread);

    // The flag first: a thread woken by the wake function must find it set.
    thread.signalThreadShouldExit();

    if (wake != nullptr)
        wake();

    thread.notify();
    thread.waitForThreadToExit (-1);
}
