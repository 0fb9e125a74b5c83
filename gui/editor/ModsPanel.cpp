/*
 * Wraps the processor in a new ModRow, which the caller owns.
 */
#include "gui/editor/ModsPanel.h"

#include "gui/racks/ModRow.h"

juce::Component* createModsPanel (InternalPlugin& processor)
{
    return new ModRow (&processor);
}
