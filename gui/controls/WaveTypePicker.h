#pragma once

#include "gui/look/ColorShiftingComponent.h"

#include <functional>

/** What every wave-type picker shares: the selected item, and what selecting another does.
    Selecting an item that differs from the selection runs onChange, sends a change message and
    repaints the picker; selecting the same item does nothing. The index is not checked.

    Threads: message thread only.
*/
class WaveTypePicker : public ColorShiftingComponent,
                       public juce::ChangeBroadcaster
{
public:
    explicit WaveTypePicker (int initialSelection) noexcept : selectedIndex (initialSelection) {}

    void setSelectedWaveType (int index);
    int getSelectedIndex() const noexcept                   { return selectedIndex; }

    std::function<void()> onChange;

protected:
    int selectedIndex;

private:
    JUCE_DECLARE_NON_COPYABLE (WaveTypePicker)
};
