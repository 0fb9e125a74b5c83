/*
 * Supplies the quantisation menus and the table behind the pitch one. Each item id is a base plus
 * the index to store, so whoever handles the choice gets the index back by subtracting 50000 or
 * 40000.
 */
#include "gui/effect_editors/QuantizationMenu.h"

const std::vector<PitchQuantizationChoice>& getPitchQuantizationChoices()
{
    // Stored parameter states hold the mask itself, so the masks never change. The row with
    // mask 2773 (pitch classes 0 2 4 6 7 9 11) reads "locrian"; it keeps its mask and id.
    static const std::vector<PitchQuantizationChoice> choices {
        { "none",          1 },
        { "semis",         4095 },
        { "major",         2741 },
        { "minor",         1453 },
        { "maj pent",      661 },
        { "min pent",      1193 },
        { "maj blue",      669 },
        { "min blue",      1257 },
        { "spanish",       1459 },
        { "gypsy",         2483 },
        { "mixolydian",    1717 },
        { "dorian",        1709 },
        { "phrygian",      1451 },
        { "locrian",       2773 },
        { "whole tone",    1365 },
        { "diminished",    2925 },
        { "half Dim",      1755 },
        { "Mel Minor Asc", 2733 },
    };

    return choices;
}

juce::PopupMenu buildQuantizationMenu (int currentIndex, bool pitch)
{
    juce::PopupMenu menu;

    if (! pitch)
    {
        menu.addItem (50000, "none", true, currentIndex <= 0);

        const char* names[] = { "dotted", "straight", "triplets", "common", "all ints" };

        // Beat indices start at 2: "common" is i = 3, so its id is 50005 and its index 5. Index 1
        // ticks nothing.
        for (int i = 0; i < 5; ++i)
            menu.addItem (50002 + i, names[i], true, currentIndex == i + 2);

        return menu;
    }

    // "major" is 2741 = 1 + 4 + 16 + 32 + 128 + 512 + 2048, that is pitch classes 0 2 4 5 7 9 11,
    // with id 42741.
    for (const auto& c : getPitchQuantizationChoices())
        menu.addItem (40000 + c.mask, c.name, true, currentIndex == c.mask);

    return menu;
}
