#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** The process-wide pool on which editors compute pictures away from the message thread (the
    waveform pickers' previews). One worker thread; jobs are short and hand their results back
    through posted calls. Deleted at shutdown with the other shutdown objects: running jobs are
    waited for with a bounded time-out, queued ones are dropped.

    Threads: addJob from the message thread; jobs run on the pool's thread.
*/
class PreviewJobPool : public juce::DeletedAtShutdown
{
public:
    PreviewJobPool();
    ~PreviewJobPool() override;

    /** Runs the function on the pool's thread. */
    void addJob (std::function<void()> job);

    /** Waits up to the time-out for every queued and running job to finish (tests). */
    bool waitForAllJobs (int timeoutMs);

    JUCE_DECLARE_SINGLETON (PreviewJobPool, false)

private:
    juce::ThreadPool pool { 1 };

    JUCE_DECLARE_NON_COPYABLE (PreviewJobPool)
};
