/*
 * Keeps one listener registered with the desktop's windows: the constructor and each timer tick
 * run watchNewWindows, and the destructor unregisters it from those still alive.
 */
#include "gui/windows/AllWindowsMouseListener.h"

#include <algorithm>

AllWindowsMouseListener::AllWindowsMouseListener (juce::MouseListener& l)
    : listener (l)
{
    watchNewWindows();
    startTimer (100);
}

AllWindowsMouseListener::~AllWindowsMouseListener()
{
    stopTimer();

    for (auto& w : watched)
        if (w != nullptr)
            w->removeMouseListener (&listener);
}

void AllWindowsMouseListener::watchNewWindows()
{
    // A deleted window leaves a null SafePointer; dropping those first keeps getNumWindows down to
    // living windows.
    watched.erase (std::remove_if (watched.begin(), watched.end(), [] (const auto& w) { return w == nullptr; }), watched.end());

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);

        if (window == nullptr || std::any_of (watched.begin(), watched.end(), [window] (const auto& w) { return w == window; }))
            continue;

        window->addMouseListener (&listener, true);
        watched.emplace_back (window);
    }
}
