#pragma once

#include "gui/look/PollTimer.h"
#include <juce_gui_basics/juce_gui_basics.h>

class CustomPlayHead;

/** The beat display of the tempo widget: one segment per beat of the bar, lit from the left up
    to the current beat. Repaints every 50 ms while the play head's beat moves.

    Threads: message thread; the play head's position is read as one published snapshot.
*/
class MetronomeDisplay : public juce::Component,
                         private PollTimer
{
public:
    explicit MetronomeDisplay (CustomPlayHead& playHeadToShow);
    ~MetronomeDisplay() override;

    /** Lit segments at a quarter-note position: (int (ppq) mod N) + 1, where a numerator below 1
        counts as 4.
    */
    static int getLitSegments (double ppq, int numerator) noexcept;

    /** A numerator that can divide the display: below 1 counts as 4. */
    static int usableNumerator (int numerator) noexcept     { return numerator < 1 ? 4 : numerator; }

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    CustomPlayHead& playHead;
    int lastLit = -1, lastNumerator = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeDisplay)
};
