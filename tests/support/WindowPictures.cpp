// Counts, waits for and fakes the shared-memory paints that JUCE keeps count of per X11 window.
// The define has to come before the include, because that header pulls in the JUCE module that
// reads it. waitUntilPicturesShown drains the count, paintPendingRepaintsNow waits on it before
// painting, and PictureKeptOnItsWay raises it by one for its lifetime. With no XWindowSystem
// instance or on other platforms the count is 0 and waiting succeeds at once.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/WindowPictures.h"

#include <thread>

#if JUCE_LINUX || JUCE_BSD
namespace
{
    ::Window windowOf (juce::ComponentPeer& peer)
    {
        return (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    }
}
#endif

int getPicturesInFlight (juce::ComponentPeer& peer)
{
   #if JUCE_LINUX || JUCE_BSD
    if (auto* windows = juce::XWindowSystem::getInstanceWithoutCreating())
        return windows->getNumPaintsPendingForWindow (windowOf (peer));
   #endif
    juce::ignoreUnused (peer);
    return 0;
}

bool waitUntilPicturesShown (juce::ComponentPeer& peer, int timeoutMs)
{
   #if JUCE_LINUX || JUCE_BSD
    if (auto* windows = juce::XWindowSystem::getInstanceWithoutCreating())
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            // Takes in the completions that have arrived; the message loop is not running here to
            // do it.
            windows->processPendingPaintsForWindow (windowOf (peer));

            if (windows->getNumPaintsPendingForWindow (windowOf (peer)) == 0)
                break;

            // Checked after the count, so even a timeout of 0 succeeds when nothing is
            // outstanding.
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            std::this_thread::yield();
        }

        // Pictures sent without shared memory have no completion: a round trip covers them.
        if (auto* display = windows->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            juce::X11Symbols::getInstance()->xSync (display, False);
        }
    }
   #endif

    juce::ignoreUnused (peer, timeoutMs);
    return true;
}

bool paintPendingRepaintsNow (juce::ComponentPeer& peer, int timeoutMs)
{
    // JUCE skips painting while a picture is outstanding, so the repaint below would do nothing
    // without this wait.
    if (! waitUntilPicturesShown (peer, timeoutMs))
        return false;

    peer.performAnyPendingRepaintsNow();
    return true;
}

PictureKeptOnItsWay::PictureKeptOnItsWay (juce::ComponentPeer& peer)
{
   #if JUCE_LINUX || JUCE_BSD
    if (auto* windows = juce::XWindowSystem::getInstanceWithoutCreating())
    {
        // The handle is kept, so the destructor does not need the peer any more.
        window = (juce::uint64) windowOf (peer);
        windows->addPendingPaintForWindow ((::Window) window);
    }
   #endif
    juce::ignoreUnused (peer);
}

PictureKeptOnItsWay::~PictureKeptOnItsWay()
{
   #if JUCE_LINUX || JUCE_BSD
    // A window of 0 means that the constructor counted nothing, so there is nothing to take back.
    if (auto* windows = juce::XWindowSystem::getInstanceWithoutCreating(); windows != nullptr && window != 0)
        windows->removePendingPaintForWindow ((::Window) window);
   #endif
}
