/*
 * Stores the picked index and reports changes through a callback and a change message.
 */
#include "gui/controls/WaveTypePicker.h"

void WaveTypePicker::setSelectedWaveType (int index)
{
    if (index == selectedIndex)
        return;

    selectedIndex = index;

    if (onChange != nullptr)
        onChange();

    sendChangeMessage();
    repaint();
}
