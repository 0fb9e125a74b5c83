#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How many pictures the windowing code has sent to a window's X server that it has not yet
    heard finished: while any is outstanding, JUCE paints nothing more into that window. 0 where
    the windows are not X11 windows or pictures go without shared memory.
*/
int getPicturesInFlight (juce::ComponentPeer& peer);

/** Paints what the window was asked to repaint now, as its display refresh would, once the
    server has finished with the pictures sent before (waiting for that at most timeoutMs,
    without the message loop). False when they were not finished in time.
*/
bool paintPendingRepaintsNow (juce::ComponentPeer& peer, int timeoutMs = 30000);

/** Waits (at most timeoutMs, without the message loop) until the X server has finished every
    picture sent to the window and every request the windowing code made before, so that a
    picture of the screen taken next shows them. False when they were not finished in time.
*/
bool waitUntilPicturesShown (juce::ComponentPeer& peer, int timeoutMs = 30000);

/** While it exists, the windowing code counts one more picture of a window as sent to its X
    server and not yet finished, as if the server were slow to take it: JUCE paints nothing more
    into the window until it goes (and the pictures really sent are finished). Does nothing where
    the windows are not X11 windows or pictures go without shared memory. Message thread.
*/
class PictureKeptOnItsWay
{
public:
    explicit PictureKeptOnItsWay (juce::ComponentPeer& peer);
    ~PictureKeptOnItsWay();

private:
    juce::uint64 window = 0;

    JUCE_DECLARE_NON_COPYABLE (PictureKeptOnItsWay)
};
