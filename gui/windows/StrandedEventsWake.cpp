// The windowing code's X11 interface (its display, its library functions) comes with Xlib's
// types, whose names clash with other modules': only JUCE's GUI and event code is included here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/windows/StrandedEventsWake.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

StrandedEventsWake::StrandedEventsWake (juce::Component& c)
    : vblank (&c, [this] { onRefresh(); })
{
}

StrandedEventsWake::~StrandedEventsWake()
{
    cancelPendingUpdate();
}

void StrandedEventsWake::onRefresh()
{
    // Only a look at the queue's length: the reader runs from a message of its own, never inside
    // the refresh, whose window an event (a close) may take away.
    if (getNumEventsWaiting() > 0)
        triggerAsyncUpdate();
}

void StrandedEventsWake::handleAsyncUpdate()
{
    wakeIfEventsWait();
}

int StrandedEventsWake::getNumEventsWaiting()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;

    if (display == nullptr)
        return 0;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
   #else
    return 0;
   #endif
}

bool StrandedEventsWake::wakeIfEventsWait()
{
    if (! handOverQueuedEvents (false))
        return false;

    ++numWakes;
    return true;
}

bool StrandedEventsWake::handOverQueuedEvents (bool readFirst)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    int connection = -1;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        if (x->xEventsQueued (display, readFirst ? QueuedAfterReading : QueuedAlready) <= 0)
            return false;

        connection = x->xConnectionNumber (display);
    }

    // The windowing code's own reader of the connection, as if it had become readable: it takes
    // every event from Xlib's queue and hands each to its window.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
   #else
    juce::ignoreUnused (readFirst);
    return false;
   #endif
}
