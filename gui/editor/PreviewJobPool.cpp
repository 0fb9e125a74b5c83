#include "gui/editor/PreviewJobPool.h"

JUCE_IMPLEMENT_SINGLETON (PreviewJobPool)

PreviewJobPool::PreviewJobPool() = default;

PreviewJobPool::~PreviewJobPool()
{
    // Jobs have no exit checks to honour: they finish within milliseconds, and are waited for
    // without a time limit. A time-out here would leave a job running into the pool's own stop,
    // which kills a thread that outlasts it.
    pool.removeAllJobs (true, -1);
    clearSingletonInstance();
}

void PreviewJobPool::addJob (std::function<void()> job)
{
    pool.addJob (std::move (job));
}

bool PreviewJobPool::waitForAllJobs (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (pool.getNumJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}
