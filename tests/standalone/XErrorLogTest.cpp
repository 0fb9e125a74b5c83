// X errors on the shared display: the test processes (and the program with them) share one X
// server, where a window of another client can vanish between the moment its id is learnt and the
// moment it is asked about. The request then fails with BadWindow; the program logs it and goes on
// (Xlib's own handler would end the process).

#include "standalone/XErrorLog.h"

#include <gtest/gtest.h>

// The windowing code's X11 interface (its display, its library functions) comes with Xlib's types.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace
{
    /** The id of a window that was made and destroyed on the windowing code's own connection:
        what a query meets when another client's window has just gone.
    */
    ::Window makeVanishedWindow()
    {
        auto* x = juce::X11Symbols::getInstance();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto window = x->xCreateWindow (display, x->xDefaultRootWindow (display), 0, 0, 10, 10, 0, 0,
                                              InputOnly, nullptr, 0, nullptr);
        x->xDestroyWindow (display, window);
        x->xSync (display, False);
        return window;
    }
}

TEST (XErrorLog, ARequestAboutAVanishedWindowFailsIsLoggedAndTheProcessGoesOn)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: the test command runs the suite under Xvfb";

    auto* windows = juce::XWindowSystem::getInstance();
    ASSERT_TRUE (windows->isX11Available());
    auto* display = windows->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    const auto root = x->xDefaultRootWindow (display);

    struct Case
    {
        const char* request;
        std::function<void (::Window)> ask;
    };

    const Case cases[] {
        // The window tree, as the windowing code walks it to find whether the focus is inside
        // one of its windows (XQueryTree: a reply, so the error arrives at once).
        { "window tree", [&] (::Window w) { EXPECT_FALSE (windows->isParentWindowOf (root, w)); } },
        // A request without a reply: the error arrives with the next round trip.
        { "mapping", [&] (::Window w)
            {
                const juce::XWindowSystemUtilities::ScopedXLock lock;
                x->xMapWindow (display, w);
                x->xSync (display, False);
            } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.request);
        const auto vanished = makeVanishedWindow();
        const auto loggedBefore = XErrorLog::getNumLogged();
        c.ask (vanished);
        EXPECT_EQ (XErrorLog::getNumLogged(), loggedBefore + 1);
    }
}
