/*
 * Runs a processor's load and save jobs one after another on a background thread that lasts only
 * while there is work. startJob queues a job; run() takes jobs from the front until none is left,
 * then the thread ends and the next startJob starts it again. jobLock guards the queue and
 * loopActive, while the counters and flags are atomics that other threads read without a lock.
 * Work for the message thread is posted there, and the job polls for its end and for a stop.
 */
#include "framework/state/PlugLoadSave.h"

#include "framework/chain/EffectsHost.h"

InternalPlugin::PlugLoadSave::PlugLoadSave (InternalPlugin& p)
    : juce::Thread ("Plug Load-Save Thread"), owner (p)
{
}

// A job still running uses this object and its owner, so after ten seconds the wait goes on
// without limit.
InternalPlugin::PlugLoadSave::~PlugLoadSave()
{
    signalThreadShouldExit();

    if (! stopJob (10000))
        waitForThreadToExit (-1);
}

//==============================================================================
void InternalPlugin::PlugLoadSave::count (int mode, int delta) noexcept
{
    // A state job counts twice, here and as a loading job. Each +1 needs exactly one -1, given
    // when the job is replaced, dropped or done, or the has...Job() answers stay true.
    if (mode == applyStateJob)
        stateJobs.fetch_add (delta, std::memory_order_acq_rel);

    if (mode == loadSettingsJob || mode == applyStateJob)
        loadingJobs.fetch_add (delta, std::memory_order_acq_rel);
    else
        savingJobs.fetch_add (delta, std::memory_order_acq_rel);
}

void InternalPlugin::PlugLoadSave::startJob (int mode, juce::ValueTree tree)
{
    {
        const juce::ScopedLock sl (jobLock);

        // With state A and then a save waiting, a new state B leaves the save first and B last:
        // the new job does not inherit the old one's place.
        for (auto it = queue.begin(); it != queue.end();)
        {
            if (it->mode == mode)
            {
                count (it->mode, -1);
                it = queue.erase (it);
            }
            else
            {
                ++it;
            }
        }

        queue.push_back ({ mode, std::move (tree) });
        count (mode, +1);

        if (mode == applyStateJob && runningMode.load() == applyStateJob)
            stopRequested = true;

        // run() finds the queue empty and clears loopActive under one hold of this lock, so a job
        // added while the flag is true is still seen by the loop.
        if (loopActive)
            return;

        loopActive = true;
    }

    // The loop has ended (or never ran): the thread is gone or returning from run() this moment.
    waitForThreadToExit (-1);
    // startThread does nothing while the old thread still counts as running, so without the wait
    // the job would stay in the queue.
    startThread();
}

bool InternalPlugin::PlugLoadSave::isApplyingState() const noexcept
{
    if (owner.restoring.load() || owner.postedStateJobs.load() > 0 || hasStateJob())
        return true;

    // What the owner (or a processor it embeds) counts as loading, less its own settings load.
    if (! owner.isLoading())
        return false;

    // State jobs were ruled out above, so a loading job here is a settings load. It accounts for
    // the owner's loading only when no effect slot is loading too.
    const auto settingsOnly = hasLoadingJob() && (owner.effectsHost == nullptr || ! owner.effectsHost->isAnySlotLoading());
    return ! settingsOnly;
}

bool InternalPlugin::PlugLoadSave::stopJob (int timeoutMs)
{
    {
        const juce::ScopedLock sl (jobLock);

        for (const auto& job : queue)
            count (job.mode, -1);

        queue.clear();
        stopRequested = true;
    }

    // Waiting here for its own end would block the thread for the whole timeout.
    if (juce::Thread::getCurrentThreadId() == getThreadId())
        return false;

    return waitForThreadToExit (timeoutMs);
}

bool InternalPlugin::PlugLoadSave::isRunningStateJob() noexcept
{
    auto* thread = dynamic_cast<PlugLoadSave*> (juce::Thread::getCurrentThread());
    return thread != nullptr && thread->getRunningMode() == applyStateJob;
}

bool InternalPlugin::PlugLoadSave::shouldStopJob() const noexcept
{
    return stopRequested.load() || threadShouldExit();
}

//==============================================================================
void InternalPlugin::PlugLoadSave::run()
{
    for (;;)
    {
        Job job;

        {
            const juce::ScopedLock sl (jobLock);

            if (queue.empty() || threadShouldExit())
            {
                for (const auto& j : queue)
                    count (j.mode, -1);

                queue.clear();
                loopActive = false;
                return;
            }

            job = std::move (queue.front());
            queue.pop_front();
            // Cleared under the lock as the job leaves the queue, so a stop meant for the previous
            // job does not end this one.
            stopRequested = false;
            runningMode = job.mode;
        }

        runJob (job);

        runningMode = -1;
        count (job.mode, -1);
    }
}

void InternalPlugin::PlugLoadSave::runJob (const Job& job)
{
    switch (job.mode)
    {
        case applyStateJob:   runStateJob (job.tree); break;
        case loadSettingsJob: runSettingsJob(); break;

        case savePresetJob:
        {
            const juce::ScopedLock sl (owner.presetLock);
            owner.savePreset();
            break;
        }

        default: break;
    }
}

void InternalPlugin::PlugLoadSave::waitForFade()
{
    for (int i = 0; i < fadeWaitSteps; ++i)
    {
        if (! owner.isMaster || owner.muteLevelDb.load() <= -100.0f || owner.isSuspended() || shouldStopJob())
            return;

        wait (fadeWaitStepMs);
    }
}

void InternalPlugin::PlugLoadSave::runStateJob (const juce::ValueTree& tree)
{
    auto finished = false;

    {
        const juce::ScopedLock sl (owner.presetLock);

        waitForFade();

        finished = ! shouldStopJob()
                && owner.applyStateTree (tree, [this] { return shouldStopJob(); });
    }

    // The steps that need the message thread run there, with no lock of ours held meanwhile.
    finished = finished && restoreChainOnMessageThread();

    // A stopped job leaves what it applied; the next state job applies a whole state again.
    owner.restoring = false;

    if (finished)
        owner.finishStateJob();
}

bool InternalPlugin::PlugLoadSave::restoreChainOnMessageThread()
{
    auto* host = owner.effectsHost.get();

    if (host == nullptr || ! host->hasPendingRestore())
        return true;

    // Shared with the callback, which may run after this job has given up waiting. It signals even
    // when the host is gone, so the wait still ends.
    auto applied = std::make_shared<juce::WaitableEvent>();
    juce::WeakReference<EffectsHost> weak (host);

    juce::MessageManager::callAsync ([weak, applied]
    {
        if (auto* h = weak.get())
            h->applyPendingRestore();

        applied->signal();
    });

    return waitForMessageThread (*applied);
}

bool InternalPlugin::PlugLoadSave::waitForMessageThread (juce::WaitableEvent& done)
{
    // When the message thread itself is waiting in stopJob, the posted call cannot run; checking
    // for a stop every 10 ms is what lets both threads go on.
    while (! done.wait (10))
        if (shouldStopJob())
            return false;

    return true;
}

void InternalPlugin::PlugLoadSave::runSettingsJob()
{
    // The settings trees are shared by every processor of the process and belong to the message
    // thread: the settings are applied there, and this job waits for them.
    auto applied = std::make_shared<juce::WaitableEvent>();
    juce::WeakReference<InternalPlugin> weak (&owner);

    juce::MessageManager::callAsync ([weak, applied]
    {
        if (auto* p = weak.get())
        {
            p->loadSettings();
            p->sendChangeMessage();
        }

        applied->signal();
    });

    waitForMessageThread (*applied);
    owner.restoring = false;
}
