#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Hands the message loop the X events that wait in Xlib's queue while nothing is left to read
    on the display's connection.

    JUCE 7.0.5 reads its X events when the connection becomes readable, and then until Xlib's
    queue is empty. Its own requests made elsewhere (the look for finished picture uploads before
    each paint, a round trip in a paint or a query) read whatever the server has sent into that
    queue too, where the loop does not look until something more arrives: a resize's configure
    and expose events, or a click, then wait there, for as long as the window stays idle. A first
    click after such a wait brought them all in with it, and the paint of the whole window that
    the old exposes asked for came before the click's own picture (at 3840 pixels wide 80-130 ms).

    At each display refresh this looks at the length of Xlib's queue (what the refresh before it
    and its paint left there); when events wait, a message of its own calls the windowing code's
    own reader of the connection, which takes them all. A refresh that finds the queue empty, as
    every refresh of an idle window does, posts nothing. (An event sent to the window to make the
    connection readable is no help: the next round trip of the windowing code, and there is one
    at nearly every paint, reads it into the queue too.)

    Threads: message thread. Nothing happens where the windows are not X11 windows.
*/
class StrandedEventsWake : private juce::AsyncUpdater
{
public:
    /** Watches from the display refresh of the window the component is on. */
    explicit StrandedEventsWake (juce::Component& componentOnWindow);
    ~StrandedEventsWake() override;

    /** Looks at Xlib's queue now; when events wait there, hands them over and returns true. */
    bool wakeIfEventsWait();

    /** Hands the events waiting in Xlib's queue to the windowing code's reader of the
        connection; with readFirst, what the server has sent is read into the queue first (without
        waiting for more). True when events were handed over. Message thread.
    */
    static bool handOverQueuedEvents (bool readFirst);

    /** How many times events were handed over (message thread; for tests). */
    int getNumWakes() const noexcept                           { return numWakes; }

private:
    void onRefresh();
    void handleAsyncUpdate() override;
    static int getNumEventsWaiting();

    juce::VBlankAttachment vblank;
    int numWakes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrandedEventsWake)
};
