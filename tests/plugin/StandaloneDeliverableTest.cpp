// Starts the built standalone program on the test's display (Xvfb in CI, no sound card needed),
// waits for its window and asks it to quit as a desktop session would.

#include "TestBuildPaths.h"
#include "support/DesktopLock.h"
#include "support/MessageLoop.h"
#include "support/X11Screen.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    /** A child process started with a private home folder, so it never touches the user's settings.
        Variables named in dropped are left out of its environment and those in added
        ("NAME=value") put in; its standard error goes to errorFile when one is given.
    */
    class ChildProgram
    {
    public:
        ChildProgram (const juce::String& executable, const juce::File& home,
                      const juce::StringArray& dropped = {}, const juce::File& errorFile = {},
                      const juce::StringArray& added = {})
        {
            juce::StringArray environment;

            for (auto** entry = environ; *entry != nullptr; ++entry)
            {
                const juce::String variable (*entry);
                const auto name = variable.upToFirstOccurrenceOf ("=", false, false);

                if (name != "HOME" && name != "XDG_CONFIG_HOME" && ! dropped.contains (name))
                    environment.add (variable);
            }

            environment.addArray (added);
            environment.add ("HOME=" + home.getFullPathName());
            environment.add ("XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName());

            std::vector<char*> envp;
            for (auto& variable : environment)
                envp.push_back (const_cast<char*> (variable.toRawUTF8()));
            envp.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);

            if (errorFile != juce::File())
                posix_spawn_file_actions_addopen (&actions, 2, errorFile.getFullPathName().toRawUTF8(),
                                                  O_WRONLY | O_CREAT | O_TRUNC, 0644);

            char* argv[] = { const_cast<char*> (executable.toRawUTF8()), nullptr };
            started = posix_spawn (&pid, executable.toRawUTF8(), &actions, nullptr, argv, envp.data()) == 0;
            posix_spawn_file_actions_destroy (&actions);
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

        /** True once the program has ended through a signal (a crash, for instance). */
        bool endedBySignal() const      { return exited && WIFSIGNALED (status); }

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

    bool windowIsShown (const juce::String& title, pid_t owner)
    {
        X11Screen screen;
        return ! screen.findWindowBounds (title, owner).isEmpty();
    }
}

TEST (StandaloneDeliverable, OpensItsWindowAndQuitsCleanly)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    const DesktopLock desktop;     // its window is the only program window on the display
    ASSERT_TRUE (desktop.isHeld());

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("morvel-standalone-home-", {}, false);
    ASSERT_TRUE (home.createDirectory());

    {
        ChildProgram program (MORVEL_STANDALONE_PROGRAM, home);
        ASSERT_TRUE (program.started);

        bool shown = false;

        for (int waited = 0; waited < scaledForSanitizers (30000) && ! shown && program.isRunning(); waited += 100)
        {
            juce::Thread::sleep (100);
            shown = windowIsShown ("Morvel", program.pid);
        }

        ASSERT_TRUE (shown) << "the program's window did not appear";

        // A desktop session's interrupt is the program's request to quit. The message thread
        // takes it once it has painted the editor's first frames, seconds in a sanitized build.
        ::kill (program.pid, SIGINT);
        EXPECT_EQ (program.waitForExit (scaledForSanitizers (20000)), 0);
    }

    home.deleteRecursively();
}

TEST (StandaloneDeliverable, WithoutADisplaySaysSoAndFails)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("morvel-standalone-home-", {}, false);
    ASSERT_TRUE (home.createDirectory());
    const auto errors = home.getChildFile ("stderr.txt");

    // DISPLAY unset (the windowing code then tries ":0.0"), and DISPLAY naming no server.
    for (const juce::String display : { "", ":9987" })
    {
        if (display.isEmpty() && juce::File ("/tmp/.X11-unix/X0").exists())
            continue;   // a display answers at ":0.0" on this machine

        const juce::StringArray dropped { "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY" };
        const auto added = display.isNotEmpty() ? juce::StringArray { "DISPLAY=" + display } : juce::StringArray();
        ChildProgram program (MORVEL_STANDALONE_PROGRAM, home, dropped, errors, added);

        ASSERT_TRUE (program.started);

        const auto status = program.waitForExit (20000);
        EXPECT_FALSE (program.endedBySignal()) << "DISPLAY \"" << display << "\": the program crashed";
        EXPECT_EQ (status, 1) << "DISPLAY \"" << display << "\"";
        EXPECT_TRUE (errors.loadFileAsString().contains ("needs a graphical display"))
            << "DISPLAY \"" << display << "\": " << errors.loadFileAsString();
    }

    home.deleteRecursively();
}
