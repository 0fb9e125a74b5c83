#pragma once

#include "framework/processor/InternalPlugin.h"

#include <atomic>
#include <deque>

/** A processor's load/save thread ("Plug Load-Save Thread"): applies state trees, loads the
    processor's settings and saves presets, one job at a time, off the message and audio threads.

    Jobs (by mode): 0 loads the settings, 1 does nothing, 2 applies a state tree, 3 saves the
    loaded preset. A state job holds the processor's presetLock while it applies the tree
    (released on every way out) and, on the master processor, first waits up to 500 ms for the
    output to fade to the dry signal. What only the message thread may do (the settings, which
    alone it changes; the effect chain's slots) is handed to it, and the job waits for it with
    no lock held: the message thread takes presetLock too.

    Stopping is cooperative: a stop request is checked between the steps of every job, and the
    thread is never killed, so it never leaves a lock held. Starting a job never waits for the
    running one: a new state job asks a running state job to stop and runs as soon as it has;
    other jobs queue behind the running one. A job never stops its own thread.

    Threads: startJob and stopJob from the message thread (stopJob also from any other thread
    but this one); hasLoadingJob, hasStateJob and hasSavingJob from any thread, the audio thread included
    (atomics only).
*/
class InternalPlugin::PlugLoadSave : public juce::Thread
{
public:
    enum Mode { loadSettingsJob = 0, noWorkJob = 1, applyStateJob = 2, savePresetJob = 3 };

    explicit PlugLoadSave (InternalPlugin& owner);
    ~PlugLoadSave() override;

    /** Queues a job. A queued job of the same mode is replaced; a running state job is asked to
        stop when a new state job arrives. Starts the thread when it is idle.
    */
    void startJob (int mode, juce::ValueTree tree);

    /** Drops the queued jobs, asks the running one to stop and waits up to timeoutMs for the
        thread to become idle. True when it is idle. Called on this thread it only asks.
    */
    bool stopJob (int timeoutMs);

    /** A settings or state job is queued or running. */
    bool hasLoadingJob() const noexcept         { return loadingJobs.load (std::memory_order_acquire) > 0; }

    /** A state job is queued or running (a settings load is not one: it changes no sound). */
    bool hasStateJob() const noexcept           { return stateJobs.load (std::memory_order_acquire) > 0; }

    /** Whether the owner's audio waits for a state: one is taken, posted or applied, or the owner
        counts as loading for another reason than its own settings load (which changes no sound).
        The frame then renders nothing of the owner and an instrument takes only note releases.
        Any thread, the audio thread included.
    */
    bool isApplyingState() const noexcept;

    /** A save (or no-work) job is queued or running. */
    bool hasSavingJob() const noexcept          { return savingJobs.load (std::memory_order_acquire) > 0; }

    /** The running job's mode, or -1. */
    int getRunningMode() const noexcept         { return runningMode.load(); }

    /** True on a load/save thread (of any processor) that is running a state job. */
    static bool isRunningStateJob() noexcept;

    /** For the running job: true when it should end at its next step. */
    bool shouldStopJob() const noexcept;

    /** The longest wait for the fade before a master processor's state job: 20 x 25 ms. */
    static constexpr int fadeWaitSteps = 20, fadeWaitStepMs = 25;

private:
    struct Job
    {
        int mode = noWorkJob;
        juce::ValueTree tree;
    };

    void run() override;
    void runJob (const Job& job);
    void runStateJob (const juce::ValueTree& tree);
    void runSettingsJob();
    bool restoreChainOnMessageThread();
    bool waitForMessageThread (juce::WaitableEvent& done);
    void waitForFade();
    void count (int mode, int delta) noexcept;

    InternalPlugin& owner;

    juce::CriticalSection jobLock;
    std::deque<Job> queue;          // under jobLock
    bool loopActive = false;        // under jobLock: run() is taking jobs

    std::atomic<int> runningMode { -1 };
    std::atomic<bool> stopRequested { false };
    std::atomic<int> loadingJobs { 0 }, savingJobs { 0 }, stateJobs { 0 };

    JUCE_DECLARE_NON_COPYABLE (PlugLoadSave)
};
