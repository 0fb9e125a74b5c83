/*
 * Checks the quantisation popup menus and the function that turns a chosen item id into a
 * parameter change. The id carries the setting: pitch scales are 40000 plus a bit mask of pitch
 * classes, beat divisions count from 50000 and base keys from 60000. The first two tests build
 * menus and flatten them to compare ids, texts and ticks. The last two send ids through
 * performParameterMenuAction or routeMenuItems and look at what arrives.
 */
#include "framework/parameters/MidiParam.h"
#include "framework/parameters/ParameterValueObject.h"
#include "gui/effect_editors/ParameterMenuActions.h"
#include "gui/effect_editors/QuantizationMenu.h"

#include <gtest/gtest.h>

namespace
{
    struct Entry { int id; juce::String text; bool ticked; };

    // The iterator is not asked to recurse, so only top-level items are listed.
    std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<Entry> entries;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            entries.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isTicked });

        return entries;
    }

    // Each ticked text gets a closing semicolon, so a second tick would show in the result, and a
    // menu without ticks gives an empty string.
    juce::String tickedText (const juce::PopupMenu& menu)
    {
        juce::String ticked;

        for (const auto& e : entriesOf (menu))
            if (e.ticked)
                ticked << e.text << ";";

        return ticked;
    }
}

TEST (QuantizationMenu, EachPitchMaskIsTheSumOfItsPitchClasses)
{
    struct Row { const char* name; std::vector<int> classes; };

    const Row rows[] = {
        { "none", { 0 } }, { "semis", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "major", { 0, 2, 4, 5, 7, 9, 11 } }, { "minor", { 0, 2, 3, 5, 7, 8, 10 } },
        { "maj pent", { 0, 2, 4, 7, 9 } }, { "min pent", { 0, 3, 5, 7, 10 } },
        { "maj blue", { 0, 2, 3, 4, 7, 9 } }, { "min blue", { 0, 3, 5, 6, 7, 10 } },
        { "spanish", { 0, 1, 4, 5, 7, 8, 10 } }, { "gypsy", { 0, 1, 4, 5, 7, 8, 11 } },
        { "mixolydian", { 0, 2, 4, 5, 7, 9, 10 } }, { "dorian", { 0, 2, 3, 5, 7, 9, 10 } },
        { "phrygian", { 0, 1, 3, 5, 7, 8, 10 } }, { "locrian", { 0, 2, 4, 6, 7, 9, 11 } },
        { "whole tone", { 0, 2, 4, 6, 8, 10 } }, { "diminished", { 0, 2, 3, 5, 6, 8, 9, 11 } },
        { "half Dim", { 0, 1, 3, 4, 6, 7, 9, 10 } }, { "Mel Minor Asc", { 0, 2, 3, 5, 7, 9, 11 } } };

    const auto entries = entriesOf (buildQuantizationMenu (0, true));
    // Has to stop the test on a mismatch, because the loop below uses the menu's index to read
    // rows.
    ASSERT_EQ (entries.size(), std::size (rows));

    for (size_t i = 0; i < entries.size(); ++i)
    {
        int mask = 0;

        // Bit n stands for pitch class n: "maj pent" gives 1 + 4 + 16 + 128 + 512 = 661, so its id
        // is 40661.
        for (auto pc : rows[i].classes)
            mask += 1 << pc;

        EXPECT_EQ (entries[i].text, rows[i].name);
        EXPECT_EQ (entries[i].id, 40000 + mask) << rows[i].name;
    }

    // Stored states hold the mask: the row of mask 2773 reads "locrian" and keeps the id it always had.
    EXPECT_EQ (entries[13].id, 42773);
    EXPECT_EQ (entries[13].text, "locrian");
}

TEST (QuantizationMenu, TheCurrentChoiceIsTicked)
{
    struct Case { int current; bool pitch; const char* ticked; };

    // Pitch mask 3 (bits 0 and 1) matches no row, so nothing is ticked. In the beat menu both -1
    // and 0 tick "none".
    for (const auto& c : { Case { 669, true, "maj blue;" }, Case { 1257, true, "min blue;" }, Case { 3, true, "" },
                           Case { 1, true, "none;" }, Case { -1, false, "none;" }, Case { 0, false, "none;" },
                           Case { 4, false, "triplets;" } })
        EXPECT_EQ (tickedText (buildQuantizationMenu (c.current, c.pitch)), c.ticked) << c.current;

    const auto beats = entriesOf (buildQuantizationMenu (0, false));
    ASSERT_EQ (beats.size(), 6u);
    // The sixth entry has id 50006, so an id can't be worked out from the item's position.
    EXPECT_EQ (beats[5].id, 50006);
}

TEST (ParameterMenuActions, EachRangeReachesItsSetting)
{
    MidiParam p ("Cutoff", juce::NormalisableRange<float> (0.0f, 1.0f));

    performParameterMenuAction (50004, &p, nullptr);
    EXPECT_EQ (p.getValueObject()->getQIndex(), 4);

    // 4095 has all twelve pitch bits set, the "semis" row; 40001 leaves just bit 0, the "none"
    // row.
    performParameterMenuAction (44095, &p, nullptr);
    EXPECT_EQ (p.getValueObject()->getPitchQIndex(), 4095);
    performParameterMenuAction (40001, &p, nullptr);
    EXPECT_EQ (p.getValueObject()->getPitchQIndex(), 1);

    performParameterMenuAction (60011, &p, nullptr);
    EXPECT_EQ (p.getValueObject()->readRanges()->pitch.baseKey, 11);

    // Id 12 toggles, so the result is compared with the state read beforehand, not with a fixed
    // one.
    const auto inverted = p.isOrientationInverted();
    performParameterMenuAction (12, &p, nullptr);
    EXPECT_NE (p.isOrientationInverted(), inverted);

    // Ignored: ids <= 0, unknown ids, the keyboard trigger, a missing parameter.
    const auto beatBefore = p.getValueObject()->getQIndex();

    for (auto id : { 0, -5, 223, 13, 30001 })
        performParameterMenuAction (id, &p, nullptr);

    EXPECT_EQ (p.getValueObject()->getQIndex(), beatBefore);
    EXPECT_EQ (p.getValueObject()->getPitchQIndex(), 1);
    performParameterMenuAction (50002, nullptr, nullptr);

    performParameterMenuAction (221, &p, nullptr);
    EXPECT_TRUE (p.getLearningFlag() || p.isLearning());
}

TEST (ParameterMenuActions, RoutedMenusKeepEveryItemsOwnId)
{
    juce::PopupMenu inner;
    inner.addItem (60011, "B");
    inner.addItem (40669, "maj blue");
    juce::PopupMenu menu;
    menu.addItem (221, "Add Midi Trigger");
    menu.addSubMenu ("Base Key", inner);
    menu.addItem (12, "Invert");

    std::vector<int> seen;
    const auto routed = routeMenuItems (menu, [&] (int id) { seen.push_back (id); });

    // The recursive walk goes into "Base Key" before it reaches "Invert", which gives the order
    // expected below. The item that opens the submenu is visited too, hence the null check on the
    // action.
    for (juce::PopupMenu::MenuItemIterator it (routed, true); it.next();)
        if (it.getItem().action != nullptr)
            it.getItem().action();

    EXPECT_EQ (seen, (std::vector<int> { 221, 60011, 40669, 12 }));
}
