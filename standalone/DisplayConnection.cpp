/*
 * Tries an X connection by hand: loads the client library, looks up two functions by name, then
 * opens and closes the display. Each failing step returns false with its own text in problem,
 * which a success leaves untouched.
 */
#include "standalone/DisplayConnection.h"

#include <cstdlib>

bool DisplayConnection::isAvailable (juce::String& problem)
{
   #if JUCE_LINUX || JUCE_BSD
    // The library the windowing code loads at run time, looked up the same way.
    juce::DynamicLibrary x11;

    if (! x11.open ("libX11.so.6") && ! x11.open ("libX11.so"))
    {
        problem = "the X11 client library (libX11.so.6) cannot be loaded";
        return false;
    }

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    // Both pointers are valid only while x11 is in scope, as its destructor unloads the library.
    const auto openDisplay = reinterpret_cast<OpenDisplay> (x11.getFunction ("XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (x11.getFunction ("XCloseDisplay"));

    if (openDisplay == nullptr || closeDisplay == nullptr)
    {
        problem = "the X11 client library has no XOpenDisplay";
        return false;
    }

    // An unset variable gives null, which becomes an empty string, so unset and empty both lead to
    // ":0.0".
    const juce::String variable (std::getenv ("DISPLAY"));
    const auto name = variable.isNotEmpty() ? variable : juce::String (":0.0");

    if (auto* display = openDisplay (name.toRawUTF8()))
    {
        closeDisplay (display);
        return true;
    }

    problem = variable.isEmpty() ? "DISPLAY is not set and no X display could be opened at \":0.0\""
                                 : "the X display \"" + variable + "\" cannot be opened";
    return false;
   #else
    juce::ignoreUnused (problem);
    return true;
   #endif
}
