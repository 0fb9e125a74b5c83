/*
 * Launches the built program with posix_spawn in a throwaway home folder and follows it until it
 * ends. start comes first, since signals and waits need its pid; waitUntilRunning and waitForExit
 * then poll hasEnded, which reaps the child and records how it ended. The destructor kills and
 * reaps a child that is still unreaped, then deletes the folder.
 */
#include "standalone/StandaloneRun.h"

#include "TestBuildPaths.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    /** The environment of the test process without the variables that would steer the folders. */
    std::vector<std::string> freshEnvironment (const juce::File& home)
    {
        static const juce::StringArray dropped { "HOME", "MORVEL_APP_DATA_ROOT", "XDG_CONFIG_HOME",
                                                 "XDG_DATA_HOME", "XDG_CACHE_HOME", "JACK_DEFAULT_SERVER" };
        std::vector<std::string> result;

        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const juce::String text (*entry);

            // Compares the whole name before the "=", so "HOME=/x" goes and "HOMEPAGE=y" stays. An
            // old HOME left in would stand before the new one and be found first.
            if (! dropped.contains (text.upToFirstOccurrenceOf ("=", false, false)))
                result.emplace_back (*entry);
        }

        result.push_back ("HOME=" + home.getFullPathName().toStdString());
        result.push_back ("JACK_DEFAULT_SERVER=morvel-test-nobody-" + std::to_string (::getpid()));
        return result;
    }

    template <typename Condition>
    bool waitFor (Condition condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! condition())
        {
            // Asks once more after the deadline, so a condition met during the last sleep still
            // counts.
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return condition();

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return true;
    }
}

StandaloneRun::StandaloneRun()
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile ("morvel-fresh-start", {}, false)),
      home (root.getChildFile ("home")),
      errorFile (root.getChildFile ("stderr.txt"))
{
    // Makes root as well, which the child's stderr.txt needs: O_CREAT creates a file but not its
    // folder.
    home.createDirectory();
}

StandaloneRun::~StandaloneRun()
{
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (pid > 0 && ! exited)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }

    root.deleteRecursively();
}

bool StandaloneRun::start()
{
    auto environment = freshEnvironment (home);
    std::vector<char*> envp;

    // These pointers lead into the strings of environment, which must stay unchanged until the
    // spawn.
    for (auto& entry : environment)
        envp.push_back (entry.data());

    envp.push_back (nullptr);

    std::string program (MORVEL_STANDALONE_PROGRAM);
    char* argv[] = { program.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errorFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // The program starts with no signal blocked and the quit signals at their default action,
    // whatever the test process inherited.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, quitSignals;
    sigemptyset (&none);
    sigemptyset (&quitSignals);
    sigaddset (&quitSignals, SIGTERM);
    sigaddset (&quitSignals, SIGINT);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &quitSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const auto result = ::posix_spawn (&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    // A failed spawn leaves pid unspecified; -1 makes the other methods treat the program as not
    // started.
    if (result != 0)
        pid = -1;

    return result == 0;
}

bool StandaloneRun::hasEnded()
{
    if (pid <= 0 || exited)
        return true;

    int status = 0;

    // With WNOHANG a child still running gives 0 at once, so polling never blocks here.
    if (::waitpid (pid, &status, WNOHANG) != pid)
        return false;

    exited = true;
    // An exit with code 3 gives 3 and signal 0; a death by SIGKILL gives -1 and 9.
    exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    terminatingSignal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return true;
}

bool StandaloneRun::waitUntilRunning()
{
    const auto settings = getConfigFolder().getChildFile ("Settings");

    waitFor ([&]
    {
        return hasEnded() || settings.findChildFiles (juce::File::findFiles, false, "*.settings").size() > 0;
    }, generousWaitMs);

    // The wait also stops when the program ends early, so its result is not enough and both
    // conditions are checked again.
    return ! hasEnded() && settings.findChildFiles (juce::File::findFiles, false, "*.settings").size() > 0;
}

void StandaloneRun::sendSignal (int signalNumber)
{
    if (pid > 0 && ! exited)
        ::kill (pid, signalNumber);
}

bool StandaloneRun::waitForExit()
{
    // hasEnded is also true for a program never started, hence the separate pid check.
    return pid > 0 && waitFor ([this] { return hasEnded(); }, generousWaitMs);
}

juce::StringArray StandaloneRun::listHome() const
{
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (home));

    // Directory iteration has no fixed order; sorting, with case respected, makes the list
    // repeatable.
    paths.sort (false);
    return paths;
}
