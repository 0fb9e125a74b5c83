#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <condition_variable>
#include <memory>
#include <mutex>

/** The known-plug-in list's scanner: in the standalone program each plug-in file is scanned in a
    child process (a second copy of the program started as a PluginScannerWorker), so a plug-in
    that crashes or hangs while it is loaded takes down only the child. That file then counts as
    failed (the list blacklists it) and the next file gets a new child.

    The plug-in builds, which run inside a host, scan in their own process.

    Pairing replies with requests: the request's state is cleared before it is sent; every reply
    names the file it answers, and a reply for another file (a late one) is ignored. A reply that
    is not XML, a worker that dies, and a worker that has not answered within the per-file
    time-out (it is then killed) all make that file fail.

    Threads: findPluginTypesFor and scanFinished run on the list's scanning thread; the worker
    connection delivers replies on its own thread.
*/
class CustomPluginScanner : public juce::KnownPluginList::CustomScanner
{
public:
    CustomPluginScanner();
    ~CustomPluginScanner() override;

    bool findPluginTypesFor (juce::AudioPluginFormat& format,
                             juce::OwnedArray<juce::PluginDescription>& results,
                             const juce::String& fileOrIdentifier) override;

    /** Ends the worker process. */
    void scanFinished() override;

    //==============================================================================
    /** Keeps scanning in this process, even in the standalone program. */
    void setScanInProcess (bool shouldScanInProcess) noexcept   { scanInProcess = shouldScanInProcess; }

    /** Scans in child processes running this program (by default the running executable, and
        only when an application object exists). Giving a program makes scanning go out of
        process even without one.
    */
    void setWorkerProgram (const juce::File& executable)        { workerProgram = executable; }

    /** How long a worker may take over one file before it is killed (60 s by default). */
    void setFileTimeout (int milliseconds) noexcept              { fileTimeoutMs = juce::jmax (1, milliseconds); }

    /** The running worker's process id, or 0 when none is running (or it has not greeted yet). */
    int getWorkerProcessId() const;

    /** The file whose reply is awaited, or an empty string when none is. */
    juce::String getPendingFile() const;

    /** True when the next file will be scanned in this process. */
    bool scansInProcess() const;

    //==============================================================================
    class Superprocess : public juce::ChildProcessCoordinator
    {
    public:
        explicit Superprocess (CustomPluginScanner& owner);
        ~Superprocess() override;

        void handleMessageFromWorker (const juce::MemoryBlock& block) override;
        void handleConnectionLost() override;

    private:
        CustomPluginScanner& scanner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Superprocess)
    };

private:
    enum class Outcome { reply, invalidReply, connectionLost, timedOut, stopped };

    bool startWorker();
    void endWorker (int graceMilliseconds);
    Outcome waitForReply();
    bool stopRequested() const;

    void receiveMessage (const juce::MemoryBlock& block);
    void receiveConnectionLost();

    std::unique_ptr<Superprocess> superprocess;

    mutable std::mutex mutex;
    std::condition_variable condition;
    std::unique_ptr<juce::XmlElement> reply;
    bool gotResponse = false;
    bool connectionLost = false;
    bool replyInvalid = false;
    juce::String pendingFile;
    int workerProcessId = 0;

    bool scanInProcess = false;
    juce::File workerProgram;
    int fileTimeoutMs = 60000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPluginScanner)
};
