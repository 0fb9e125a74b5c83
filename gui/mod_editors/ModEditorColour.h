#pragma once

#include "gui/look/StyleSheet.h"

/** A modulation source editor's colour from the style sheet, grey where the sheet has none.
    Message thread. */
inline juce::Colour modEditorColour (const juce::Component& c, int colourId)
{
    return StyleSheet::findColourOr (c, colourId, juce::Colours::grey);
}
