// The windowing code's X11 interface (its display, its library functions) comes with Xlib's
// types, whose names clash with other modules': only JUCE's GUI and event code is included here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/windows/InputBeforeAnimation.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace
{
    int pressesSoFar = 0;   // message thread
}

/** Counts every press, release and wheel turn the desktop's components get, while any
    animation asks.
*/
struct InputBeforeAnimation::PressCount : private juce::MouseListener
{
    PressCount()              { juce::Desktop::getInstance().addGlobalMouseListener (this); }
    ~PressCount() override    { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

    void mouseDown (const juce::MouseEvent&) override                                      { ++pressesSoFar; }
    void mouseUp (const juce::MouseEvent&) override                                        { ++pressesSoFar; }
    void mouseDoubleClick (const juce::MouseEvent&) override                               { ++pressesSoFar; }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override  { ++pressesSoFar; }
};

InputBeforeAnimation::InputBeforeAnimation()
    : pressesSeen (pressesSoFar)
{
}

InputBeforeAnimation::~InputBeforeAnimation() = default;

bool InputBeforeAnimation::holdsFrame (bool handedOver)
{
    const auto now = pressesSoFar;
    const auto pressed = now != pressesSeen;
    pressesSeen = now;

    const auto held = holds (pressed, handedOver, heldInARow);
    heldInARow = held ? heldInARow + 1 : 0;
    return held;
}

bool InputBeforeAnimation::holds (bool pressed, bool handedOver, int inARow) noexcept
{
    // Events of any kind (a moving mouse, a finished picture upload) hold one refresh; a press
    // holds a second one after that.
    return (pressed && inARow < 2) || (handedOver && inARow < 1);
}

bool InputBeforeAnimation::handOverWaitingEvents()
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

        // Reads what the server has sent without waiting for more.
        if (x->xEventsQueued (display, QueuedAfterReading) <= 0)
            return false;

        connection = x->xConnectionNumber (display);
    }

    // The windowing code's own reader of the connection, as if it had become readable: it takes
    // every event from Xlib's queue and hands each to its window.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
   #else
    return false;
   #endif
}
