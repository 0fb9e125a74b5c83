#pragma once

#include "gui/look/PollTimer.h"
#include "gui/windows/AllWindowsMouseListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The program's tooltips, shown only while the mouse moves over its windows.

    A juce::TooltipWindow polls the mouse's position 8 times a second, and its global mouse
    listener makes the desktop poll it 10 times a second more, each a round trip to the display,
    for as long as it exists: an editor left alone would keep waking for tips nobody asks for.
    This one makes the tooltip window at the first mouse event in any of the program's windows
    (AllWindowsMouseListener) and lets it go
    once the mouse has rested (or been away) for quietMs with no tip up, or for restMs with one:
    a tip not shown by then never would be, and one shown has been read. The next movement makes
    the window again, and its tip shows after the delay as before. (A move to where the mouse
    already was is no movement: the windowing code sends one whenever a window, such as the tip's
    own, appears under a resting mouse.)

    Threads: message thread only.
*/
class OnDemandTooltips : private juce::MouseListener,
                         private PollTimer
{
public:
    static constexpr int quietMs = 3000, restMs = 8000;

    explicit OnDemandTooltips (int millisecondsBeforeTipAppears = 700, int quietTime = quietMs, int restTime = restMs);
    ~OnDemandTooltips() override;

    /** The tooltip window while it exists, else null. */
    juce::TooltipWindow* getTooltipWindow() const noexcept    { return tooltips.get(); }

private:
    void timerCallback() override;
    void noteActivity (const juce::MouseEvent&);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent& e) override         { noteActivity (e); }
    void mouseExit (const juce::MouseEvent& e) override          { noteActivity (e); }
    void mouseDown (const juce::MouseEvent& e) override          { noteActivity (e); }
    void mouseDrag (const juce::MouseEvent& e) override          { noteActivity (e); }
    void mouseUp (const juce::MouseEvent& e) override            { noteActivity (e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override   { noteActivity (e); }

    const int tipDelayMs, quietTimeMs, restTimeMs;
    std::unique_ptr<juce::TooltipWindow> tooltips;
    AllWindowsMouseListener windows { *this };
    juce::uint32 lastActivityMs = 0;
    juce::Point<int> lastMovePosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnDemandTooltips)
};
