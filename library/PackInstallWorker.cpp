/*
 * Runs pack installations one at a time on a low-priority thread fed by a queue. add files a job
 * and starts or wakes the thread, run takes jobs through takeNext, and stop ends the worker for
 * good, since stopped is not cleared again. queueLock guards the queue and both flags but is not
 * held during an installation.
 */
#include "library/PackInstallWorker.h"

#include "core/threads/ThreadStopping.h"

PackInstallWorker::PackInstallWorker (Finished callback)
    : juce::Thread ("Pack Installer"), onFinished (std::move (callback))
{
}

PackInstallWorker::~PackInstallWorker()
{
    stop();
}

void PackInstallWorker::add (Job job)
{
    {
        const juce::ScopedLock sl (queueLock);

        if (stopped)
        {
            job.zip.deleteFile();
            return;
        }

        waiting.push_back (std::move (job));
    }

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);
    else
        notify();
}

void PackInstallWorker::stop()
{
    std::deque<Job> dropped;
    {
        const juce::ScopedLock sl (queueLock);
        stopped = true;
        // Emptied in the same hold that sets stopped, so a later add cannot slip a job in; the
        // files are then deleted without the lock.
        dropped.swap (waiting);
    }

    for (const auto& job : dropped)
        job.zip.deleteFile();

    // Cooperative: the installation sees the request at its next entry or piece. It is waited
    // for, never killed: a killed installation would leave its staging and its locks behind.
    ThreadStopping::stopAndWait (*this);
}

bool PackInstallWorker::isBusy() const
{
    const juce::ScopedLock sl (queueLock);
    return installing || ! waiting.empty();
}

bool PackInstallWorker::takeNext (Job& job)
{
    const juce::ScopedLock sl (queueLock);
    // Cleared only here and at the end of run, so isBusy stays true while the callback for a pack
    // runs.
    installing = false;

    if (stopped || waiting.empty())
        return false;

    job = std::move (waiting.front());
    waiting.pop_front();
    installing = true;
    return true;
}

void PackInstallWorker::run()
{
    while (! threadShouldExit())
    {
        Job job;

        if (! takeNext (job))
        {
            // A notify sent just before this wait is kept by the thread's event, so a job added in
            // between is not missed.
            wait (-1);
            continue;
        }

        PackInstaller::Control control;
        control.shouldStop = [this] { return threadShouldExit(); };
        control.beforeEntry = job.beforeEntry;

        const auto result = job.zip.existsAsFile()
                              ? PackInstaller::install (job.zip, job.userFolder, job.sha256, job.limits, control)
                              : juce::Result::fail ("The pack's file is missing");
        job.zip.deleteFile();

        if (! threadShouldExit() && onFinished != nullptr)
            onFinished (result);
    }

    const juce::ScopedLock sl (queueLock);
    installing = false;
}
