#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Component::isShowing for views asked at every display refresh. JUCE asks the window's peer
    whether it is minimised at each call, which on X11 is a round trip to the server. Here a
    window's answer is kept and shared by every view of that window: a window manager minimises
    or restores a window by changing its WM_STATE property (and mapping or unmapping it), which a
    connection of the check's own to the server has the window report, so a kept answer is asked
    again only once its window reported such a change (a look at that connection's socket, without
    waiting, at most once every few milliseconds). Where no such report can be had, the answer is
    kept for a few milliseconds (less than a refresh period) only, which costs one round trip per
    window and refresh. A window minimised or restored is seen at the first question after its
    report has arrived.

    Threads: message thread only.
*/
class ShowingCheck
{
public:
    /** Whether the component and all its parents are visible and its window is on the desktop
        and not minimised (as Component::isShowing).
    */
    static bool isShowing (const juce::Component& component);

    /** The same, asked at this time stamp (seconds of the high-resolution millisecond counter,
        as a display refresh's): a refresh's callbacks share its stamp instead of each reading
        the clock.
    */
    static bool isShowing (const juce::Component& component, double nowSeconds);

    /** Whether the check has its own connection to the server open, on which windows report
        changes (for checks): opened at the first question after JUCE starts, closed when JUCE
        shuts down.
    */
    static bool hasReportConnection();

    /** How long a window's minimised state is reused without looking for reports, in seconds. */
    static constexpr double reuseSeconds = 0.004;

private:
    static bool isMinimised (const juce::ComponentPeer& peer, double nowSeconds);
};
