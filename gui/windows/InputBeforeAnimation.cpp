// The windowing code's X11 interface comes with Xlib's types, whose names clash with other
// modules': only JUCE's GUI code is included here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/windows/InputBeforeAnimation.h"

#include "gui/windows/AllWindowsMouseListener.h"
#include "gui/windows/StrandedEventsWake.h"

namespace
{
    int pressesSoFar = 0;   // message thread
}

/** Counts every press, release and wheel turn the program's windows get, while any animation
    asks. (Not as the desktop's global mouse listener: while one exists, the desktop asks the
    display where the pointer is every 100 ms, a wake and a round trip each, idle or not.)
*/
struct InputBeforeAnimation::PressCount : private juce::MouseListener
{
    PressCount() = default;

    void mouseDown (const juce::MouseEvent&) override                                      { ++pressesSoFar; }
    void mouseUp (const juce::MouseEvent&) override                                        { ++pressesSoFar; }
    void mouseDoubleClick (const juce::MouseEvent&) override                               { ++pressesSoFar; }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override  { ++pressesSoFar; }

    AllWindowsMouseListener windows { *this };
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
    // What the server has sent is read first: events that came during the last paint.
    return StrandedEventsWake::handOverQueuedEvents (true);
}

bool InputBeforeAnimation::isPictureOnItsWay (const juce::Component& component)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* peer = component.getPeer();

    if (windows == nullptr || peer == nullptr)
        return false;

    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    windows->processPendingPaintsForWindow (window);
    return windows->getNumPaintsPendingForWindow (window) > 0;
   #else
    juce::ignoreUnused (component);
    return false;
   #endif
}
