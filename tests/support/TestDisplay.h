#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Gives a test process that shows windows an X display that no other test process uses meanwhile.
    Create it first thing in main, before anything opens the display: it sets DISPLAY, which the
    programs the tests start inherit.

    The test command (scripts/test.sh) starts one virtual display per test it runs at once and hands
    them to ctest as resources of the type "displays" (a resource file). A test that shows
    windows asks for one (RESOURCE_GROUPS "displays:1", tests/CMakeLists.txt) and ctest names the one
    it gives in CTEST_RESOURCE_GROUP_0_DISPLAYS ("id:<display number>,slots:1"): DISPLAY becomes
    ":<display number>".

    ctest run without the resource file gives nothing and ignores the request. A window test (ctest sets
    MORVEL_WINDOW_TEST for it) then stays on the display DISPLAY names and holds that display's lock
    from here until the process ends (saying so on the standard error while it waits): on one
    display, window tests run one at a time. Any other
    process (a test without windows, the test program run by hand) is left as it is.

    Threads: the main thread, before any other starts.
*/
class TestDisplay
{
public:
    TestDisplay();
    ~TestDisplay();

    /** Empty, or why the display ctest gave cannot be used: the process should end with it. */
    const juce::String& getError() const noexcept    { return error; }

    /** What DISPLAY names (empty when unset). */
    static juce::String getDisplay();

    /** A name for the display DISPLAY names, usable in a file name: locks of one display share it. */
    static juce::String getLockName();

    /** The display number in a display ctest gave ("id:12,slots:1" gives "12"); empty when it
        names none. */
    static juce::String displayNumberOf (const juce::String& allotment);

    /** The name of a display (a DISPLAY value) usable in a file name; ":12" and ":12.0" share it. */
    static juce::String lockNameOf (const juce::String& display);

private:
    juce::String error;
    std::unique_ptr<juce::InterProcessLock> sharedDisplay;

    JUCE_DECLARE_NON_COPYABLE (TestDisplay)
};
