#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opens web pages in the desktop's browser.

    Only https addresses are opened, and they are handed to `xdg-open` as one argument of an
    argument list (no shell ever sees them), so nothing in an address can start a program.
    Tests replace the launcher to see what would be opened.

    Threads: any; the child process is waited for on a thread of its own.
*/
class BrowserLauncher
{
public:
    /** Starts a program with an argument list (the program first); false when it could not. */
    using Launcher = std::function<bool (const juce::StringArray& arguments)>;

    /** Opens an https address; false (nothing started) for anything else or a failed start. */
    static bool open (const juce::String& address);

    /** True for a well-formed https address without spaces or control characters. */
    static bool isOpenable (const juce::String& address);

    /** The argument list that opens an address. */
    static juce::StringArray argumentsFor (const juce::String& address);

    /** Replaces how the arguments are run (empty: xdg-open through a child process again). */
    static void setLauncher (Launcher launcher);

private:
    static bool runChildProcess (const juce::StringArray& arguments);
};
