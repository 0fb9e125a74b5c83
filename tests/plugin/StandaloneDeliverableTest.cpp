// Starts the built standalone program on the test's display (Xvfb in CI, no sound card needed),
// waits for its window and asks it to quit as a desktop session would.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    /** A child process started with a private home folder, so it never touches the user's settings. */
    class ChildProgram
    {
    public:
        ChildProgram (const juce::String& executable, const juce::File& home)
        {
            juce::StringArray environment;

            for (auto** entry = environ; *entry != nullptr; ++entry)
            {
                const juce::String variable (*entry);

                if (! variable.startsWith ("HOME=") && ! variable.startsWith ("XDG_CONFIG_HOME="))
                    environment.add (variable);
            }

            environment.add ("HOME=" + home.getFullPathName());
            environment.add ("XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName());

            std::vector<char*> envp;
            for (auto& variable : environment)
                envp.push_back (const_cast<char*> (variable.toRawUTF8()));
            envp.push_back (nullptr);

            char* argv[] = { const_cast<char*> (executable.toRawUTF8()), nullptr };
            started = posix_spawn (&pid, executable.toRawUTF8(), nullptr, nullptr, argv, envp.data()) == 0;
        }

        ~ChildProgram()
        {
            if (started && ! exited)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }

        bool isRunning()
        {
            return started && ! exited && ! reap (WNOHANG);
        }

        /** Waits up to timeoutMs for the program to end; returns its exit status, or -1. */
        int waitForExit (int timeoutMs)
        {
            for (auto waited = 0; waited < timeoutMs && ! exited; waited += 20)
                if (! reap (WNOHANG))
                    juce::Thread::sleep (20);

            return exited && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        pid_t pid = 0;
        bool started = false;

    private:
        bool reap (int options)
        {
            if (::waitpid (pid, &status, options) == pid)
                exited = true;

            return exited;
        }

        bool exited = false;
        int status = 0;
    };

    bool windowIsShown (const juce::String& title)
    {
        juce::ChildProcess xwininfo;

        if (! xwininfo.start ("xwininfo -root -tree"))
            return false;

        return xwininfo.readAllProcessOutput().contains ("\"" + title + "\"");
    }
}

TEST (StandaloneDeliverable, OpensItsWindowAndQuitsCleanly)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("morvel-standalone-home-", {}, false);
    ASSERT_TRUE (home.createDirectory());

    {
        ChildProgram program (MORVEL_STANDALONE_PROGRAM, home);
        ASSERT_TRUE (program.started);

        bool shown = false;

        for (int waited = 0; waited < 30000 && ! shown && program.isRunning(); waited += 100)
        {
            juce::Thread::sleep (100);
            shown = windowIsShown ("Morvel");
        }

        ASSERT_TRUE (shown) << "the program's window did not appear";

        // A desktop session's interrupt is the program's request to quit.
        ::kill (program.pid, SIGINT);
        EXPECT_EQ (program.waitForExit (20000), 0);
    }

    home.deleteRecursively();
}
