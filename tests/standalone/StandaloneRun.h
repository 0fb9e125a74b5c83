#pragma once

#include <juce_core/juce_core.h>

#include "support/DesktopLock.h"

#include <sys/types.h>

/** Runs the built standalone program as a new user would: a fresh, empty home folder, no
    redirection of the application data and no XDG variables, no JACK server to be found (a
    server name nobody serves), its standard error kept in a file. The home folder is deleted
    with the object, and a program still running then is killed. While the object lives it holds
    the desktop (DesktopLock): one such program at a time has a window on the shared display.
*/
class StandaloneRun
{
public:
    StandaloneRun();
    ~StandaloneRun();

    /** Starts the program; false when it could not be started. */
    bool start();

    /** Waits (bounded) until the program has written its settings after loading them: it is up,
        its window open and its quit signals in place. */
    bool waitUntilRunning();

    /** Sends a signal to the program. */
    void sendSignal (int signalNumber);

    /** Waits (bounded) for the program to end; false when it is still running. */
    bool waitForExit();

    pid_t getPid() const noexcept                     { return pid; }
    bool exitedNormally() const noexcept             { return exited; }
    int getExitCode() const noexcept                 { return exitCode; }
    int getTerminatingSignal() const noexcept        { return terminatingSignal; }

    const juce::File& getHome() const noexcept       { return home; }
    juce::File getConfigFolder() const               { return home.getChildFile (".config/Tarnwick Software"); }
    juce::String getStandardError() const            { return errorFile.loadFileAsString(); }

    /** Every file and folder below the home folder, as paths relative to it. */
    juce::StringArray listHome() const;

    static constexpr int generousWaitMs = 60000;

private:
    bool hasEnded();

    const DesktopLock desktop;
    juce::File root, home, errorFile;
    pid_t pid = -1;
    bool exited = false;
    int exitCode = -1, terminatingSignal = 0;

    JUCE_DECLARE_NON_COPYABLE (StandaloneRun)
};
