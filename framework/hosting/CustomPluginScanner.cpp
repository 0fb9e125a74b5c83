/*
 * Scans one plug-in file at a time, either directly or by sending a request to a child process and
 * blocking until its answer arrives. The scanning thread starts the worker on demand, sends the
 * request and sleeps on the condition variable; the connection's callbacks parse what comes back,
 * store it under the mutex and wake it. The reply, its flags, the pending file and the process id
 * are shared that way, while the superprocess pointer is handled without the lock. A worker is
 * kept from file to file until it fails, a scan is stopped or the scan ends.
 */
#include "framework/hosting/CustomPluginScanner.h"

#include "framework/hosting/PluginScannerWorker.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace
{
    /** Waits up to graceMs for a child process to end by itself, then kills it; either way the
        child is reaped, so no zombie is left behind. Processes that are not our children are
        left alone.
    */
    void reapWorkerProcess (int pid, int graceMs)
    {
        // With graceMs 1000 the child is polled at 0, 10, 20 and so on up to 1000, about a second
        // in all; with 0 it is polled once and then killed.
        for (int waited = 0;; waited += 10)
        {
            const auto result = ::waitpid ((pid_t) pid, nullptr, WNOHANG);

            // A result of 0 means the child is still running. An error other than an interruption,
            // such as the pid not being our child, returns here, before the kill below could reach
            // a foreign process.
            if (result == (pid_t) pid || (result < 0 && errno != EINTR))
                return;

            if (waited >= graceMs)
                break;

            juce::Thread::sleep (10);
        }

        ::kill ((pid_t) pid, SIGKILL);

        // SIGKILL cannot be caught or ignored, so this wait may block; it is repeated only when a
        // signal interrupts it.
        while (::waitpid ((pid_t) pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
}

//==============================================================================
CustomPluginScanner::Superprocess::Superprocess (CustomPluginScanner& owner) : scanner (owner) {}

CustomPluginScanner::Superprocess::~Superprocess()
{
    // Ends the connection while this object is whole: its threads call back into it.
    killWorkerProcess();
}

void CustomPluginScanner::Superprocess::handleMessageFromWorker (const juce::MemoryBlock& block)
{
    scanner.receiveMessage (block);
}

void CustomPluginScanner::Superprocess::handleConnectionLost()
{
    scanner.receiveConnectionLost();
}

//==============================================================================
CustomPluginScanner::CustomPluginScanner() = default;

CustomPluginScanner::~CustomPluginScanner()
{
    // The superprocess is declared before the mutex and the condition, so by itself it would be
    // destroyed after them, and its callbacks would use dead members. Ending the worker here
    // avoids that.
    endWorker (1000);
}

int CustomPluginScanner::getWorkerProcessId() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return workerProcessId;
}

juce::String CustomPluginScanner::getPendingFile() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return pendingFile;
}

bool CustomPluginScanner::scansInProcess() const
{
    // The explicit setting wins, even when a worker program has been given.
    if (scanInProcess)
        return true;

    // No application object: this is a plug-in inside a host, which must not start programs.
    return workerProgram == juce::File() && juce::JUCEApplicationBase::createInstance == nullptr;
}

//==============================================================================
bool CustomPluginScanner::findPluginTypesFor (juce::AudioPluginFormat& format,
                                              juce::OwnedArray<juce::PluginDescription>& results,
                                              const juce::String& fileOrIdentifier)
{
    if (scansInProcess())
    {
        // A worker may be left from before the mode changed; without one this call returns at
        // once.
        endWorker (1000);
        format.findAllTypesForFile (results, fileOrIdentifier);
        return true;
    }

    // The flag is copied out because endWorker locks the same mutex, which is not recursive.
    bool workerWasLost = false;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        workerWasLost = connectionLost;
    }

    // The worker went away after the previous file was settled. Replacing it now keeps this file
    // from failing over a loss it did not cause.
    if (workerWasLost)
        endWorker (0);

    if (superprocess == nullptr && ! startWorker())
        return false;

    // Cleared before sending, so that a quick reply cannot be wiped.
    {
        const std::lock_guard<std::mutex> lock (mutex);
        reply.reset();
        gotResponse = false;
        replyInvalid = false;
        pendingFile = fileOrIdentifier;
    }

    if (! superprocess->sendMessageToWorker (PluginScannerWorker::createRequest (format.getName(), fileOrIdentifier)))
    {
        endWorker (0);
        return false;
    }

    const auto outcome = waitForReply();

    switch (outcome)
    {
        // A stop says nothing about the file, so it returns true and the file is not counted as
        // failed; results stays as it was.
        case Outcome::stopped:
            endWorker (0);
            return true;

        case Outcome::connectionLost:
        case Outcome::timedOut:
        case Outcome::invalidReply:
            // No grace here: the worker may be stuck inside a plug-in, and the next file gets a
            // new one.
            endWorker (0);
            return false;

        case Outcome::reply:
            break;
    }

    std::unique_ptr<juce::XmlElement> list;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        list = std::move (reply);
    }

    if (list != nullptr)
    {
        for (auto* child : list->getChildIterator())
        {
            auto description = std::make_unique<juce::PluginDescription>();

            // The array takes ownership only of descriptions that loaded; the others are deleted
            // with their unique_ptr.
            if (description->loadFromXml (*child))
                results.add (description.release());
        }
    }

    return true;
}

void CustomPluginScanner::scanFinished()
{
    endWorker (1000);
}

//==============================================================================
bool CustomPluginScanner::startWorker()
{
    superprocess = std::make_unique<Superprocess> (*this);

    {
        // Reset before the launch, because the greeting can arrive on the connection's thread
        // while the launch is still returning, and its process id must not be overwritten.
        const std::lock_guard<std::mutex> lock (mutex);
        connectionLost = false;
        workerProcessId = 0;
    }

    const auto program = workerProgram != juce::File() ? workerProgram
                                                       : juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    // The zeros select JUCE's default connection time-out and leave the child's output streams
    // uncaptured.
    if (superprocess->launchWorkerProcess (program, PluginScannerWorker::commandLineId, 0, 0))
        return true;

    // Drops the unconnected superprocess; if it stayed non-null, the next file would be sent to it
    // instead of starting a worker.
    endWorker (0);
    return false;
}

void CustomPluginScanner::endWorker (int graceMilliseconds)
{
    int pid = 0;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Taking the id and zeroing it in one step means a later call cannot wait for or kill the
        // same pid again.
        pid = std::exchange (workerProcessId, 0);
        pendingFile.clear();
    }

    // Not under the mutex: ending the connection can call back into receiveConnectionLost.
    superprocess.reset();

    // The test also matters because kill with pid 0 would signal this program's whole process
    // group.
    if (pid > 0)
        reapWorkerProcess (pid, graceMilliseconds);

    // Closing the connection may just have set the flag, and left set it would make the next file
    // discard a fresh worker.
    const std::lock_guard<std::mutex> lock (mutex);
    connectionLost = false;
}

CustomPluginScanner::Outcome CustomPluginScanner::waitForReply()
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) fileTimeoutMs;

    std::unique_lock<std::mutex> lock (mutex);

    // An answer that is already in wins over both a stop and the deadline. The wait releases the
    // mutex so that the callbacks can store one, and wakes at least about every 50 ms to look at
    // the stop request.
    while (! gotResponse)
    {
        if (stopRequested())
            return Outcome::stopped;

        if (juce::Time::getMillisecondCounter() >= deadline)
            return Outcome::timedOut;

        condition.wait_for (lock, std::chrono::milliseconds (50));
    }

    // With no file pending, receiveMessage ignores further lists.
    pendingFile.clear();

    if (connectionLost)
        return Outcome::connectionLost;

    return replyInvalid ? Outcome::invalidReply : Outcome::reply;
}

bool CustomPluginScanner::stopRequested() const
{
    return shouldExit() || juce::Thread::currentThreadShouldExit();
}

//==============================================================================
void CustomPluginScanner::receiveMessage (const juce::MemoryBlock& block)
{
    // Parsed before locking, so a long list does not hold up the other users of the mutex.
    auto xml = juce::parseXML (block.toString());

    const std::lock_guard<std::mutex> lock (mutex);

    // A greeting is not an answer: it leaves gotResponse alone and the scanning thread keeps
    // waiting.
    if (xml != nullptr && xml->hasTagName ("WORKER"))
    {
        workerProcessId = xml->getIntAttribute ("pid");
        return;
    }

    if (pendingFile.isEmpty() || gotResponse)
        return;

    // Such a message cannot tell which file it belongs to, so it is charged to the pending one.
    if (xml == nullptr || ! xml->hasTagName ("LIST"))
    {
        replyInvalid = true;
    }
    else
    {
        if (xml->getStringAttribute ("file") != pendingFile)
            return;

        reply = std::move (xml);
    }

    gotResponse = true;
    condition.notify_one();
}

void CustomPluginScanner::receiveConnectionLost()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // A reply not yet collected is dropped too; gotResponse is set so that the waiting thread
    // wakes now rather than at the time-out.
    reply.reset();
    gotResponse = true;
    connectionLost = true;
    condition.notify_one();
}
