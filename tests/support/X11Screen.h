#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <sys/types.h>

/** The tests' view of the X server they run on, for windows of other processes (the built
    standalone program): a picture of a top-level window found by its title (and the process that
    made it), and a desktop scale
    announced the way desktops announce it (the XSETTINGS "Gdk/WindowScalingFactor"), which a JUCE
    program reads when it starts.

    libX11 is loaded at run time, as JUCE does; without a display or the library every call
    gives nothing.
*/
class X11Screen
{
public:
    X11Screen();
    ~X11Screen();

    bool isOpen() const noexcept;

    /** The picture of the first mapped window whose title is the given one and, when a process
        id is given, that the process made (an invalid image when there is none).
    */
    juce::Image captureWindow (const juce::String& title, pid_t owner = 0);

    /** The size of that window, or an empty rectangle. */
    juce::Rectangle<int> findWindowBounds (const juce::String& title, pid_t owner = 0);

    /** Announces an integer window scale to programs started from now on, until the object goes
        or another scale is announced (with the desktop's work area, which a program needs to read
        per-monitor scales; both are removed again). False when the announcement could not be made.
    */
    bool announceWindowScale (int scale);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (X11Screen)
};
