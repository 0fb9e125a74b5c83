/*
 * Runs inside the child process: it receives scan requests over the connection, has the matching
 * format examine the file and sends back the descriptions as XML. Start-up code offers the command
 * line to initialiseIfChildProcess, which keeps the worker in a function-local static until
 * releaseProcessWorker. Requests arrive on the connection's thread, which hands the scan to the
 * message thread and blocks until it is done, so the message loop must be running for an answer to
 * be sent.
 */
#include "framework/hosting/PluginScannerWorker.h"

#include <unistd.h>

namespace
{
    std::unique_ptr<PluginScannerWorker>& processWorker()
    {
        static std::unique_ptr<PluginScannerWorker> worker;
        return worker;
    }

    juce::MemoryBlock textBlock (const juce::String& text)
    {
        // The byte count leaves out the terminating zero; the block's size marks the end of the
        // text.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }
}

//==============================================================================
PluginScannerWorker::PluginScannerWorker()
{
    formatManager.addFormat (new juce::VST3PluginFormat());
   #if JUCE_PLUGINHOST_VST
    // In a build without this format, a request naming it matches nothing and is answered with an
    // empty list.
    formatManager.addFormat (new juce::VSTPluginFormat());
   #endif
}

PluginScannerWorker::~PluginScannerWorker() = default;

bool PluginScannerWorker::initialiseIfChildProcess (const juce::String& commandLine)
{
    auto worker = std::make_unique<PluginScannerWorker>();

    // On failure the local pointer deletes the worker, and the static stays as it was.
    if (! worker->initialiseFromCommandLine (commandLine, commandLineId))
        return false;

    processWorker() = std::move (worker);
    return true;
}

bool PluginScannerWorker::isWorkerCommandLine (const juce::String& commandLine)
{
    return commandLine.trim().startsWith ("--" + juce::String (commandLineId) + ":");
}

void PluginScannerWorker::releaseProcessWorker()
{
    processWorker().reset();
}

//==============================================================================
juce::MemoryBlock PluginScannerWorker::createRequest (const juce::String& formatName,
                                                      const juce::String& fileOrIdentifier)
{
    // The order must match the two readString calls in handleMessageFromCoordinator. Each string
    // ends in a zero byte, so "VST3" takes 5 bytes.
    juce::MemoryOutputStream stream;
    stream.writeString (formatName);
    stream.writeString (fileOrIdentifier);
    return stream.getMemoryBlock();
}

juce::MemoryBlock PluginScannerWorker::createReply (const juce::String& fileOrIdentifier,
                                                    const juce::OwnedArray<juce::PluginDescription>& found)
{
    juce::XmlElement list ("LIST");
    list.setAttribute ("file", fileOrIdentifier);

    // Each element is released to the list, which then owns it. With nothing found the list has no
    // children but still answers the request.
    for (auto* description : found)
        list.addChildElement (description->createXml().release());

    return textBlock (list.toString());
}

juce::MemoryBlock PluginScannerWorker::createGreeting (int processId)
{
    juce::XmlElement greeting ("WORKER");
    greeting.setAttribute ("pid", processId);
    return textBlock (greeting.toString());
}

//==============================================================================
void PluginScannerWorker::handleConnectionMade()
{
    sendMessageToCoordinator (createGreeting ((int) ::getpid()));
}

void PluginScannerWorker::handleMessageFromCoordinator (const juce::MemoryBlock& block)
{
    if (block.isEmpty())
        return;

    // Held until the reply is sent, so requests are scanned and answered one at a time.
    const std::lock_guard<std::mutex> lock (mutex);

    juce::MemoryInputStream stream (block, false);
    const auto formatName = stream.readString();
    const auto fileOrIdentifier = stream.readString();

    juce::OwnedArray<juce::PluginDescription> found;
    scanOnMessageThread (formatName, fileOrIdentifier, found);

    sendMessageToCoordinator (createReply (fileOrIdentifier, found));
}

void PluginScannerWorker::handleConnectionLost()
{
    juce::JUCEApplicationBase::quit();
}

void PluginScannerWorker::scanOnMessageThread (const juce::String& formatName,
                                               const juce::String& fileOrIdentifier,
                                               juce::OwnedArray<juce::PluginDescription>& found)
{
    // Plug-in modules are loaded and instantiated on the message thread, as they would be in a
    // host; this connection thread waits meanwhile.
    struct Job
    {
        // These references point into the waiting caller's stack, which is valid only because
        // callFunctionOnMessageThread returns after run has finished. Posting the job
        // asynchronously would leave them dangling.
        PluginScannerWorker& worker;
        const juce::String& formatName;
        const juce::String& fileOrIdentifier;
        juce::OwnedArray<juce::PluginDescription>& found;

        static void* run (void* context)
        {
            auto& job = *static_cast<Job*> (context);

            for (auto* format : job.worker.formatManager.getFormats())
            {
                if (format->getName() == job.formatName)
                {
                    format->findAllTypesForFile (job.found, job.fileOrIdentifier);
                    break;
                }
            }

            return nullptr;
        }
    };

    Job job { *this, formatName, fileOrIdentifier, found };
    juce::MessageManager::getInstance()->callFunctionOnMessageThread (&Job::run, &job);
}
