#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Component::isShowing for views asked at every display refresh. JUCE asks the window's peer
    whether it is minimised at each call, which on X11 is a round trip to the server; here one
    answer per window is kept for a few milliseconds (less than a refresh period) and shared by
    every view of that window asking meanwhile, so a refresh pays one round trip per window
    instead of one per view. A window minimised or restored is seen at most that much later.

    Threads: message thread only.
*/
class ShowingCheck
{
public:
    /** Whether the component and all its parents are visible and its window is on the desktop
        and not minimised (as Component::isShowing).
    */
    static bool isShowing (const juce::Component& component);

    /** How long a window's minimised state is reused, in seconds. */
    static constexpr double reuseSeconds = 0.004;

private:
    static bool isMinimised (const juce::ComponentPeer& peer);
};
