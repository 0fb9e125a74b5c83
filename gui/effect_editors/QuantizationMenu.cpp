#include "gui/effect_editors/QuantizationMenu.h"

namespace
{
    constexpr int maskOf (std::initializer_list<int> pitchClasses)
    {
        int mask = 0;

        for (auto k : pitchClasses)
            mask |= 1 << k;

        return mask;
    }

    struct Scale { const char* name; int mask; };

    constexpr Scale scales[] =
    {
        { "major",         maskOf ({ 0, 2, 4, 5, 7, 9, 11 }) },
        { "minor",         maskOf ({ 0, 2, 3, 5, 7, 8, 10 }) },
        { "maj pent",      maskOf ({ 0, 2, 4, 7, 9 }) },
        { "min pent",      maskOf ({ 0, 3, 5, 7, 10 }) },
        { "maj blue",      maskOf ({ 0, 2, 3, 4, 7, 9 }) },
        { "min blue",      maskOf ({ 0, 3, 5, 6, 7, 10 }) },
        { "spanish",       maskOf ({ 0, 1, 4, 5, 7, 8, 10 }) },
        { "gypsy",         maskOf ({ 0, 2, 3, 6, 7, 8, 11 }) },
        { "mixolydian",    maskOf ({ 0, 2, 4, 5, 7, 9, 10 }) },
        { "dorian",        maskOf ({ 0, 2, 3, 5, 7, 9, 10 }) },
        { "phrygian",      maskOf ({ 0, 1, 3, 5, 7, 8, 10 }) },
        { "locrian",       maskOf ({ 0, 1, 3, 5, 6, 8, 10 }) },
        { "whole tone",    maskOf ({ 0, 2, 4, 6, 8, 10 }) },
        { "diminished",    maskOf ({ 0, 2, 3, 5, 6, 8, 9, 11 }) },
        { "half Dim",      maskOf ({ 0, 1, 3, 4, 6, 7, 9, 10 }) },
        { "Mel Minor Asc", maskOf ({ 0, 2, 3, 5, 7, 9, 11 }) },
    };
}

juce::PopupMenu buildQuantizationMenu (int currentIndex, bool pitch)
{
    juce::PopupMenu menu;

    if (! pitch)
    {
        menu.addItem (50000, "none", true, currentIndex <= 0);

        const char* names[] = { "dotted", "straight", "triplets", "common", "all ints" };

        for (int i = 0; i < 5; ++i)
            menu.addItem (50002 + i, names[i], true, currentIndex == i + 2);

        return menu;
    }

    menu.addItem (40001, "none", true, currentIndex == 1);
    menu.addItem (44095, "semis", true, currentIndex == 4095);

    for (const auto& s : scales)
        menu.addItem (40000 + s.mask, s.name, true, currentIndex == s.mask);

    return menu;
}
