#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

/** The scanning side of out-of-process plug-in scanning: the standalone program started by itself
    with "--TwScanner:<pipe>" becomes one of these and does nothing else.

    Each request names a plug-in format and a file; the worker scans that file on its message
    thread (loading plug-in modules there, where they expect to be loaded) and answers with a
    "LIST" element holding the descriptions found, with the request's file as the list's "file"
    attribute so that the coordinator can pair replies with requests. Right after the connection
    is made it tells the coordinator its process id ("WORKER" element), so that a worker stuck in
    a plug-in can be ended from outside.

    If a plug-in crashes the process, the coordinator sees the connection drop and counts that file
    as failed. When the coordinator goes away, the worker quits the application.
*/
class PluginScannerWorker : public juce::ChildProcessWorker
{
public:
    PluginScannerWorker();
    ~PluginScannerWorker() override;

    /** When the command line names this process as a scanning worker, connects to the coordinator,
        keeps the worker for the life of the process and returns true; otherwise returns false and
        leaves nothing behind. The standalone application calls this before anything else.
    */
    static bool initialiseIfChildProcess (const juce::String& commandLine);

    /** True when the command line carries the worker argument, whether or not its coordinator
        can still be reached.
    */
    static bool isWorkerCommandLine (const juce::String& commandLine);

    /** Deletes the process's worker, if any: the application's shutdown calls this while the
        message manager still exists.
    */
    static void releaseProcessWorker();

    /** The identifier pairing coordinator and worker on the command line. */
    static constexpr const char* commandLineId = "TwScanner";

    //==============================================================================
    /** A request: the format's name and the file or identifier, each written as a zero-terminated
        UTF-8 string.
    */
    static juce::MemoryBlock createRequest (const juce::String& formatName, const juce::String& fileOrIdentifier);

    /** The reply for one file: a "LIST" of "PLUGIN" elements naming the file it answers. */
    static juce::MemoryBlock createReply (const juce::String& fileOrIdentifier,
                                          const juce::OwnedArray<juce::PluginDescription>& found);

    /** The greeting a worker sends once connected: its process id. */
    static juce::MemoryBlock createGreeting (int processId);

    void handleConnectionMade() override;
    void handleMessageFromCoordinator (const juce::MemoryBlock& block) override;
    void handleConnectionLost() override;

private:
    void scanOnMessageThread (const juce::String& formatName, const juce::String& fileOrIdentifier,
                              juce::OwnedArray<juce::PluginDescription>& found);

    std::mutex mutex;
    juce::AudioPluginFormatManager formatManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScannerWorker)
};
