/*
 * Checks the two string functions directly, and the constructor by starting the test program again
 * as a child with a chosen environment. In the child a filter selects one probe test, which prints
 * DISPLAY and the text of a marker file; the parent judges that output, the standard error and the
 * exit code. For the lock, the parent holds it first and changes the marker before letting go, so
 * the text the child prints tells whether it waited.
 */
#include "support/TestDisplay.h"

#include <gtest/gtest.h>

namespace TestDisplayTest
{
// The test program itself, started with the given environment changes and arguments; its standard
// error goes to a file, read while it runs.
struct TestProgram
{
    explicit TestProgram (const juce::StringArray& environmentAndArguments)
    {
        // The shell takes the error file as $1, shifts it away and replaces itself with the rest
        // of the command, so the exit code read later is the program's own. env -u removes what an
        // outer ctest or a sharded run set, which would otherwise change the child's choice of
        // display or leave the probe out.
        juce::StringArray command { "sh", "-c", "errors=\"$1\"; shift; exec \"$@\" 2>\"$errors\"", "sh",
                                    errors.getFile().getFullPathName(),
                                    "env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX",
                                    "-u", "GTEST_SHARD_STATUS_FILE", "-u", "CTEST_RESOURCE_GROUP_COUNT",
                                    "-u", "CTEST_RESOURCE_GROUP_0", "-u", "CTEST_RESOURCE_GROUP_0_DISPLAYS",
                                    "-u", "MORVEL_WINDOW_TEST" };
        command.addArray (environmentAndArguments);
        // The executable goes in before the last element: the assignments ahead of it are for env,
        // and the last one is the program's argument. Callers must therefore pass exactly one
        // argument, at the end.
        command.insert (command.size() - 1, juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                .getFullPathName());
        started = child.start (command, juce::ChildProcess::wantStdOut);
    }

    // Waits (bounded) until the standard error holds the text; false when the program ends first.
    bool waitForError (const juce::String& text)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + 30000; juce::Time::getMillisecondCounter() < end;)
        {
            if (getErrors().contains (text))
                return true;

            // Reads the file once more after the end, since the text may have been written between
            // the check above and the program's exit.
            if (! child.isRunning())
                return getErrors().contains (text);

            juce::Thread::sleep (5);
        }

        return false;
    }

    juce::String getErrors() const    { return errors.getFile().loadFileAsString(); }

    // Standard output and error, once the program has ended.
    juce::String finish()
    {
        // Reading returns once the output is closed, so it comes before the wait for the exit; the
        // other way round, a child with a full pipe could not end.
        const auto output = child.readAllProcessOutput();
        finished = child.waitForProcessToFinish (60000);
        return output + getErrors();
    }

    juce::TemporaryFile errors;
    juce::ChildProcess child;
    bool started = false, finished = false;
};

const juce::String probeFilter = "--gtest_filter=TestDisplayProbe.*";

// Run only inside the tests below (as a program of its own): says what it was given.
TEST (TestDisplayProbe, SaysWhichDisplayItWasGiven)
{
    const auto marker = juce::SystemStats::getEnvironmentVariable ("MORVEL_DISPLAY_PROBE", {});

    // In an ordinary run of the suite the variable is unset and the probe skips itself.
    if (marker.isEmpty())
        GTEST_SKIP() << "run by the TestDisplay tests";

    std::cout << "DISPLAY=" << TestDisplay::getDisplay() << std::endl;
    std::cout << "marker=" << juce::File (marker).loadFileAsString() << std::endl;
}

TEST (TestDisplay, ReadsTheDisplayNumberCtestGave)
{
    struct Case { const char* allotment; const char* number; };

    for (const auto& c : { Case { "id:12,slots:1", "12" }, Case { "slots:1,id:7", "7" }, Case { "id:0,slots:1", "0" },
                           Case { "id:,slots:1", "" }, Case { "id:x12,slots:1", "" }, Case { "id:1234567,slots:1", "" },
                           Case { "slots:1", "" }, Case { "", "" } })
        EXPECT_EQ (TestDisplay::displayNumberOf (c.allotment), juce::String (c.number)) << c.allotment;
}

TEST (TestDisplay, OneServerHasOneLockName)
{
    EXPECT_EQ (TestDisplay::lockNameOf (":12"), TestDisplay::lockNameOf (":12.0"));
    EXPECT_NE (TestDisplay::lockNameOf (":12"), TestDisplay::lockNameOf (":13"));
    EXPECT_NE (TestDisplay::lockNameOf (":1"), TestDisplay::lockNameOf (":12"));
    // The cut at the last dot leaves "host.example:12.0/.", and each remaining dot, colon and
    // slash becomes an underscore: "host_example_12_0__".
    EXPECT_TRUE (TestDisplay::lockNameOf ("host.example:12.0/../x").containsOnly (
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"));
}

TEST (TestDisplay, TheProgramShowsItsWindowsOnTheDisplayCtestGave)
{
    juce::TemporaryFile marker;
    ASSERT_TRUE (marker.getFile().replaceWithText ("given"));

    // DISPLAY starts with another number, so :17 in the output can come only from the allotment.
    TestProgram program ({ "DISPLAY=:4242", "CTEST_RESOURCE_GROUP_COUNT=1", "CTEST_RESOURCE_GROUP_0=displays",
                           "CTEST_RESOURCE_GROUP_0_DISPLAYS=id:17,slots:1",
                           "MORVEL_DISPLAY_PROBE=" + marker.getFile().getFullPathName(), probeFilter });
    ASSERT_TRUE (program.started);
    const auto output = program.finish();

    ASSERT_TRUE (program.finished);
    EXPECT_EQ (program.child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("DISPLAY=:17\n")) << output;
}

TEST (TestDisplay, ADisplayCtestGaveWithoutANumberEndsTheProgramWithTheReason)
{
    // The marker variable is set although its file does not exist: a probe that ran would print
    // "DISPLAY=" rather than skip, so the missing line shows that main returned before the tests.
    TestProgram program ({ "DISPLAY=:4242", "CTEST_RESOURCE_GROUP_COUNT=1", "CTEST_RESOURCE_GROUP_0=displays",
                           "CTEST_RESOURCE_GROUP_0_DISPLAYS=id:card0,slots:1", "MORVEL_DISPLAY_PROBE=/nonexistent",
                           probeFilter });
    ASSERT_TRUE (program.started);
    const auto output = program.finish();

    ASSERT_TRUE (program.finished);
    EXPECT_EQ (program.child.getExitCode(), 1u) << output;
    EXPECT_TRUE (output.contains ("id:card0")) << output;
    EXPECT_FALSE (output.contains ("DISPLAY=")) << output;
}

// ctest run by hand (no resource file) gives no display: window tests then take turns on the
// one in DISPLAY.
TEST (TestDisplay, WithoutAGivenDisplayAWindowTestWaitsForTheOneInUse)
{
    const juce::String display (":4243");
    // Must be the name the constructor builds, prefix included, or the child would find its lock
    // free and not wait.
    juce::InterProcessLock inUse ("morvel-tests-windows-" + TestDisplay::lockNameOf (display));
    ASSERT_TRUE (inUse.enter (10000));

    juce::TemporaryFile marker;
    ASSERT_TRUE (marker.getFile().replaceWithText ("in use"));

    TestProgram program ({ "DISPLAY=" + display, "MORVEL_WINDOW_TEST=1",
                           "MORVEL_DISPLAY_PROBE=" + marker.getFile().getFullPathName(), probeFilter });
    ASSERT_TRUE (program.started);
    EXPECT_TRUE (program.waitForError ("waiting for the display " + display)) << program.getErrors();

    // The marker changes while the lock is still held. After exit() the child may read it at any
    // moment, and "in use" would then no longer prove that it had gone ahead too early.
    ASSERT_TRUE (marker.getFile().replaceWithText ("free"));
    inUse.exit();
    const auto output = program.finish();

    ASSERT_TRUE (program.finished);
    EXPECT_EQ (program.child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("marker=free\n")) << output;
    EXPECT_FALSE (output.contains ("marker=in use")) << output;
}

} // namespace TestDisplayTest
