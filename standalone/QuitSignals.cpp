/*
 * Carries a signal to the message loop through a pipe: the handler writes to one end, and the
 * loop's callback empties the other and makes the request.
 */
#include "standalone/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    constexpr int quitSignals[] = { SIGTERM, SIGINT };

    int pipeEnds[2] = { -1, -1 };
    std::function<void()> quitRequest;

    void writeQuitByte (int)
    {
        // The handler may interrupt code that is about to read errno, so write() must not change
        // it.
        const auto savedErrno = errno;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (pipeEnds[1], &byte, 1);
        errno = savedErrno;
    }

    void readQuitBytes (int fd)
    {
        char bytes[16];

        // The read end does not block, so the loop ends once the pipe is empty; several waiting
        // bytes make one request.
        while (::read (fd, bytes, sizeof (bytes)) > 0) {}

        if (quitRequest != nullptr)
            quitRequest();
    }

    void closePipe()
    {
        for (auto& end : pipeEnds)
        {
            if (end >= 0)
                ::close (end);

            end = -1;
        }
    }
}

bool QuitSignals::install (std::function<void()> onQuitRequest)
{
    if (pipeEnds[0] >= 0)
        return false;

    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    quitRequest = std::move (onQuitRequest);
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], readQuitBytes);

    struct sigaction action {};
    action.sa_handler = writeQuitByte;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset (&action.sa_mask);

    auto installed = true;

    for (const auto signalNumber : quitSignals)
        installed = ::sigaction (signalNumber, &action, nullptr) == 0 && installed;

    return installed;
}

void QuitSignals::uninstall()
{
    if (pipeEnds[0] < 0)
        return;

    // Default actions come back first, so no handler writes to a closed pipe.
    for (const auto signalNumber : quitSignals)
        ::signal (signalNumber, SIG_DFL);

    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    closePipe();
    quitRequest = nullptr;
}
