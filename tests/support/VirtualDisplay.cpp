#include "support/VirtualDisplay.h"

#include <juce_core/juce_core.h>

void prepareVirtualDisplayForWindows()
{
   #if JUCE_LINUX
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return;

    // Loaded at run time, as JUCE does, so the tests need no link-time X11 dependency.
    static juce::DynamicLibrary x11;

    if (! x11.open ("libX11.so.6"))
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);

    auto openDisplay = (OpenDisplay) x11.getFunction ("XOpenDisplay");
    auto internAtom = (InternAtom) x11.getFunction ("XInternAtom");

    if (openDisplay == nullptr || internAtom == nullptr)
        return;

    // Kept open: a server with no clients left resets and forgets its atoms.
    static void* display = openDisplay (nullptr);

    if (display == nullptr)
        return;

    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                        "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_FRAME_EXTENTS" })
        internAtom (display, name, 0);
   #endif
}
