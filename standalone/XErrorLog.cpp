#include "standalone/XErrorLog.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdio>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlib.h>
#endif

namespace
{
    std::atomic<int> numLogged { 0 };

   #if JUCE_LINUX || JUCE_BSD
    using ErrorHandler = int (*) (Display*, XErrorEvent*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    using GetErrorText = int (*) (Display*, int, char*, int);

    /** libX11, the same shared object the windowing code loads, kept open for the process. */
    struct X11Library
    {
        X11Library()
        {
            if (library.open ("libX11.so.6") || library.open ("libX11.so"))
            {
                setErrorHandler = reinterpret_cast<SetErrorHandler> (library.getFunction ("XSetErrorHandler"));
                getErrorText = reinterpret_cast<GetErrorText> (library.getFunction ("XGetErrorText"));
            }
        }

        juce::DynamicLibrary library;
        SetErrorHandler setErrorHandler = nullptr;
        GetErrorText getErrorText = nullptr;
    };

    X11Library& x11()
    {
        static X11Library library;
        return library;
    }

    // Called by Xlib with its display lock held: it makes no request of the server (the error
    // text is looked up locally) and only writes one line.
    int logError (Display* display, XErrorEvent* event)
    {
        numLogged.fetch_add (1, std::memory_order_relaxed);

        char text[128] = {};

        if (auto* getText = x11().getErrorText)
            getText (display, event->error_code, text, (int) sizeof (text));

        std::fprintf (stderr, "X error ignored: %s (error %d, request %d.%d, resource 0x%lx)\n",
                      text[0] != 0 ? text : "unknown", (int) event->error_code, (int) event->request_code,
                      (int) event->minor_code, (unsigned long) event->resourceid);
        return 0;
    }
   #endif
}

bool XErrorLog::install()
{
   #if JUCE_LINUX || JUCE_BSD
    auto& library = x11();

    if (library.setErrorHandler == nullptr)
        return false;

    library.setErrorHandler (logError);
    return true;
   #else
    return false;
   #endif
}

int XErrorLog::getNumLogged() noexcept
{
    return numLogged.load (std::memory_order_relaxed);
}
