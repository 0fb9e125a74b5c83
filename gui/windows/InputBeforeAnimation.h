#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Lets the answer to the user's input reach the screen before an animation's next frame.

    JUCE 7.0.5 paints all of a window's pending repaints in one pass at each display refresh, and
    hands the X events that came meanwhile to the windows only after its posted messages (the
    refresh among them). A click that arrives while a large animation is painted (the
    synthesiser's scope behind a whole editor) thus waited for that paint and then for one more:
    the refresh that came first asked for the animation's next frame, and the clicked button's
    picture went out in the same pass.

    At each refresh, before an animation repaints, input events waiting on the display's
    connection are handed to the windows there and then (`handOverWaitingEvents`: their answers
    are asked for before this refresh's paint), and the animation leaves its frame for the next
    refresh (`holdsFrame`) when there were any (at most one refresh in a row: a moving mouse
    slows no animation by more than a refresh), or when a press, release or wheel turn came since
    its last refresh (at most two in a row). While a picture the window sent is still on its way
    to the display (a busy X server), JUCE paints nothing into the window, and whatever is
    repainted meanwhile goes out in one paint: the animation leaves its frame until the picture
    is there (`isPictureOnItsWay`), so that input answered meanwhile is not painted with it.

    Threads: message thread. Without X11 windows only the presses count.
*/
class InputBeforeAnimation
{
public:
    InputBeforeAnimation();
    ~InputBeforeAnimation();

    /** Asked at each display refresh before the animation repaints, once waiting events were
        handed over (handOverWaitingEvents, whose answers can delete components, the animation
        itself too: asked only of one that still exists): true when it should leave its frame
        for the next refresh.
    */
    bool holdsFrame (bool eventsWereHandedOver);

    /** Hands the events waiting on the display's connection to the windowing code's reader of
        it; true when there were any. Nothing happens where the windows are not X11 windows.
    */
    static bool handOverWaitingEvents();

    /** Whether a picture that the window of a component sent to the display has not been
        reported shown yet (what came of those so far read first). False where the windows are
        not X11 windows, or their pictures go without shared memory.
    */
    static bool isPictureOnItsWay (const juce::Component&);

    /** The rule: whether a refresh leaves its frame, given whether a press came since the last
        refresh, whether events were handed over at this one, and how many refreshes in a row
        before it left theirs.
    */
    static bool holds (bool pressed, bool eventsWereHandedOver, int heldInARow) noexcept;

private:
    struct PressCount;
    juce::SharedResourcePointer<PressCount> presses;
    int pressesSeen = 0, heldInARow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputBeforeAnimation)
};
