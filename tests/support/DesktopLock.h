#pragma once

#include <juce_core/juce_core.h>

#include "support/TestDisplay.h"

/** Held by a test while it shows another program's window on the shared X server or announces a
    desktop setting there (a window scale is read by every program that starts meanwhile).

    Test processes may share a virtual display: without this, one test's program could start at
    another's announced scale, or be taken for the other's window. One lock per display (the one
    DISPLAY names); process-wide and re-entrant (one lock file, counted), so a test and the helpers
    it uses may both hold it.
*/
class DesktopLock
{
public:
    DesktopLock()    { entered = lock().enter (timeoutMs); }
    ~DesktopLock()   { if (entered) lock().exit(); }

    /** False when another test process kept the desktop for longer than the generous timeout. */
    bool isHeld() const noexcept    { return entered; }

private:
    static juce::InterProcessLock& lock()
    {
        static juce::InterProcessLock desktop ("morvel-tests-desktop-" + TestDisplay::getLockName());
        return desktop;
    }

    static constexpr int timeoutMs = 600000;
    bool entered = false;

    JUCE_DECLARE_NON_COPYABLE (DesktopLock)
};
