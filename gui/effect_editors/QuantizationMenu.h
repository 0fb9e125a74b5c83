#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The quantisation choices of a parameter's menu.

    Beats (pitch false): "none" 50000, "dotted" 50002, "straight" 50003, "triplets" 50004,
    "common" 50005, "all ints" 50006, the current index ticked ("none" for indices <= 0).
    Pitch (true): "none" 40001, "semis" 44095 and sixteen named scales, each 40000 + its 12-bit
    pitch-class mask (bit n = n semitones above the base key), ticked when the mask is the current
    index. Nothing else is added.
*/
juce::PopupMenu buildQuantizationMenu (int currentIndex, bool pitch);

/** One row of the pitch choices: its label and pitch-class mask. */
struct PitchQuantizationChoice
{
    const char* name;
    int mask;
};

/** The eighteen pitch choices, in menu order. */
const std::vector<PitchQuantizationChoice>& getPitchQuantizationChoices();
