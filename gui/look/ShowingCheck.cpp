// The windowing code's X11 interface (its display, its library functions) comes with Xlib's
// types, whose names clash with other modules': only JUCE's GUI code is included here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/look/ShowingCheck.h"

#include <array>

namespace
{
    struct KeptAnswer
    {
        const juce::ComponentPeer* peer = nullptr;
        void* window = nullptr;
        bool minimised = false, watched = false;
        double askedAt = 0.0;
    };

    // A few windows are open at once (the editor, a settings or plug-in window).
    std::array<KeptAnswer, 4> keptAnswers;

   #if JUCE_LINUX || JUCE_BSD
    /** A connection of its own to the X server, on which the windows whose minimised state is
        kept report their changes: a window manager minimises a window by setting its WM_STATE
        property (and unmapping it), so a property change, a map, an unmap, a new parent or a
        window's end makes its kept answer stale. Reading what arrived is a look at the socket
        without waiting, not a round trip.
    */
    class WindowStateWatch final : private juce::DeletedAtShutdown
    {
    public:
        /** The watch, made on first use after JUCE (re)starts and ended at JUCE's shutdown, while
            the windowing code's library is still loaded: a plug-in's library outlives its
            instances, and the next one starts JUCE afresh.
        */
        static WindowStateWatch& get()
        {
            if (instance == nullptr)
                instance = new WindowStateWatch();

            return *instance;
        }

        static bool isOpen() noexcept                          { return instance != nullptr && instance->connection != nullptr; }

        /** Asks the server for the window's events; true once it has taken the request, after
            which any change of the window's state is reported.
        */
        bool watch (void* window)
        {
            if (connection == nullptr || window == nullptr)
                return false;

            auto* x = juce::X11Symbols::getInstance();
            x->xSelectInput (connection, (::Window) (juce::pointer_sized_uint) window,
                             PropertyChangeMask | StructureNotifyMask);
            x->xSync (connection, False);
            return true;
        }

        /** Reads the events that arrived and calls back with the window of each that may have
            changed a window's minimised state.
        */
        template <typename Callback>
        void takeChanges (Callback&& windowChanged)
        {
            if (connection == nullptr)
                return;

            auto* x = juce::X11Symbols::getInstance();

            if (x->xEventsQueued (connection, QueuedAfterReading) <= 0)
                return;

            while (x->xEventsQueued (connection, QueuedAlready) > 0)
            {
                XEvent event {};
                x->xNextEvent (connection, &event);

                switch (event.type)
                {
                    case PropertyNotify:
                        if (event.xproperty.atom == wmState)
                            windowChanged ((void*) (juce::pointer_sized_uint) event.xproperty.window);
                        break;

                    case MapNotify:      windowChanged ((void*) (juce::pointer_sized_uint) event.xmap.window);      break;
                    case UnmapNotify:    windowChanged ((void*) (juce::pointer_sized_uint) event.xunmap.window);    break;
                    case ReparentNotify: windowChanged ((void*) (juce::pointer_sized_uint) event.xreparent.window); break;
                    case DestroyNotify:  windowChanged ((void*) (juce::pointer_sized_uint) event.xdestroywindow.window); break;
                    default: break;
                }
            }
        }

    private:
        WindowStateWatch()
        {
            // Only beside the windowing code's own connection, on the display it uses.
            auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();

            if (windows == nullptr || windows->getDisplay() == nullptr)
                return;

            auto* x = juce::X11Symbols::getInstance();
            connection = x->xOpenDisplay (nullptr);

            if (connection != nullptr)
                wmState = x->xInternAtom (connection, "WM_STATE", False);
        }

        ~WindowStateWatch() override
        {
            instance = nullptr;

            // What this connection watched is watched no more.
            for (auto& kept : keptAnswers)
                kept.watched = false;

            if (connection != nullptr)
                if (auto* x = juce::X11Symbols::getInstanceWithoutCreating())
                    x->xCloseDisplay (connection);
        }

        static inline WindowStateWatch* instance = nullptr;
        ::Display* connection = nullptr;
        Atom wmState = None;

        JUCE_DECLARE_NON_COPYABLE (WindowStateWatch)
    };
   #endif
}

bool ShowingCheck::hasReportConnection()
{
   #if JUCE_LINUX || JUCE_BSD
    return WindowStateWatch::isOpen();
   #else
    return false;
   #endif
}

bool ShowingCheck::isShowing (const juce::Component& component)
{
    return isShowing (component, juce::Time::getMillisecondCounterHiRes() * 0.001);
}

bool ShowingCheck::isShowing (const juce::Component& component, double now)
{
    const auto* top = &component;

    for (;;)
    {
        if (! top->isVisible())
            return false;

        const auto* parent = top->getParentComponent();

        if (parent == nullptr)
            break;

        top = parent;
    }

    const auto* peer = top->getPeer();
    return peer != nullptr && ! isMinimised (*peer, now);
}

bool ShowingCheck::isMinimised (const juce::ComponentPeer& peer, double now)
{
    auto* const window = peer.getNativeHandle();
    auto* slot = &keptAnswers.front();

    for (auto& kept : keptAnswers)
    {
        if (kept.peer == &peer && kept.window == window)
        {
            if (now >= kept.askedAt && now - kept.askedAt < reuseSeconds)
                return kept.minimised;

            slot = &kept;
            break;
        }

        if (kept.askedAt < slot->askedAt)
            slot = &kept;
    }

   #if JUCE_LINUX || JUCE_BSD
    // What changed since: the windows that reported a change are asked again.
    WindowStateWatch::get().takeChanges ([] (void* changed)
    {
        for (auto& kept : keptAnswers)
            if (kept.window == changed)
                kept.watched = false;
    });

    if (slot->peer == &peer && slot->window == window && slot->watched)
    {
        slot->askedAt = now;
        return slot->minimised;
    }

    // Watched before the question, so that no change after the answer goes unreported.
    const auto watched = WindowStateWatch::get().watch (window);
   #else
    const auto watched = false;
   #endif

    *slot = { &peer, window, peer.isMinimised(), watched, now };
    return slot->minimised;
}
