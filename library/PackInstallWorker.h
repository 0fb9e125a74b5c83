#pragma once

#include "framework/state/PackInstaller.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>

/** The content library's thread "Pack Installer": checks and installs downloaded ".zip" packs
    (PackInstaller) one after another, so that a large pack never holds up the message thread.

    Each pack's zip is deleted once its installation is over, whatever the result, and the result
    goes to the callback given at construction, called on this thread (the library posts it on to
    the message thread). stop() drops the packs still waiting (their zips deleted, no result) and
    stops the running installation at its next entry or piece, which then leaves the user folder
    as it was; a pack whose files are already going into place is finished first.

    Threads: add and stop from one thread (the library's message thread); the installations and
    the callback on this thread.
*/
class PackInstallWorker final : private juce::Thread
{
public:
    struct Job
    {
        juce::File zip, userFolder;
        juce::String sha256;
        PackInstaller::Limits limits;
        std::function<void (int entryIndex)> beforeEntry;
    };

    using Finished = std::function<void (const juce::Result&)>;

    explicit PackInstallWorker (Finished onFinished);

    /** Stops (see stop()). */
    ~PackInstallWorker() override;

    /** Queues a pack; the thread starts with the first one. */
    void add (Job job);

    /** Drops the waiting packs, stops the running one and waits for the thread to end. */
    void stop();

    /** True while a pack waits or is installed. Any thread. */
    bool isBusy() const;

private:
    void run() override;
    bool takeNext (Job& job);

    const Finished onFinished;
    juce::CriticalSection queueLock;
    std::deque<Job> waiting;        // under queueLock
    bool installing = false;        // under queueLock
    bool stopped = false;           // under queueLock

    JUCE_DECLARE_NON_COPYABLE (PackInstallWorker)
};
