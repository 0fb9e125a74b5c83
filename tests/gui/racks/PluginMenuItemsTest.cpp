/*
 * Checks that PluginMenuItems builds the same menu as juce::KnownPluginList from one list of
 * descriptions, for seven sort orders. Both menus are flattened by describe into lists of strings,
 * so items, nesting, ids and ticks are compared in one step. A last pass takes the ids of a built
 * menu back through KnownPluginList to see that they lead to the right names.
 */
#include "gui/racks/PluginMenuItems.h"

#include <gtest/gtest.h>

namespace
{
    /** Every item of a menu and its submenus: depth, id, text, tick and whether it opens a submenu. */
    void describe (const juce::PopupMenu& menu, int depth, juce::StringArray& out)
    {
        // The iterator stays on one level here. The recursion below enters each submenu right
        // after its own entry, which keeps the order and supplies the depth.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // A ticked item "Twin" with id 12, one level down, becomes "1|12|Twin|x|item".
            out.add (juce::String (depth) + "|" + juce::String (item.itemID) + "|" + item.text
                     + "|" + (item.isTicked ? "x" : "-") + "|" + (item.subMenu != nullptr ? "sub" : "item"));

            if (item.subMenu != nullptr)
                describe (*item.subMenu, depth + 1, out);
        }
    }

    juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray out;
        describe (menu, 0, out);
        return out;
    }

    juce::Array<juce::PluginDescription> plugins()
    {
        juce::Array<juce::PluginDescription> list;

        // The strings are copied into the description, so the pointers need to last only for the
        // call. That allows the temporary strings passed in the loop below.
        const auto add = [&] (const char* name, const char* maker, const char* category, const char* format,
                              const char* file, int uid)
        {
            juce::PluginDescription d;
            d.name = name;
            d.manufacturerName = maker;
            d.category = category;
            d.pluginFormatName = format;
            d.fileOrIdentifier = file;
            d.uniqueId = uid;
            d.deprecatedUid = uid;
            list.add (d);
        };

        // Names count down while the index counts up, so list order differs from alphabetical
        // order. For i = 6 the entry is "Effect 33" by "Maker A" in "Delay", in folder 1, with uid
        // 1006. Every fourth entry has an empty category, and the makers differ in case.
        for (int i = 0; i < 40; ++i)
            add (("Effect " + juce::String (39 - i)).toRawUTF8(), i % 3 == 0 ? "Maker A" : "maker b",
                 i % 4 == 0 ? "" : (i % 2 == 0 ? "Delay" : "Dynamics"), "VST3",
                 ("/opt/plugins/" + juce::String (i % 5) + "/sub/fx" + juce::String (i) + ".vst3").toRawUTF8(), 1000 + i);

        // One name in two formats (named with the format), and one description listed twice
        // (both items carry the first one's id).
        add ("Twin", "Maker A", "Delay", "VST3", "/opt/plugins/twin.vst3", 7);
        add ("Twin", "Maker A", "Delay", "VST", "/opt/plugins/twin.so", 7);
        add ("Again", "Maker A", "Delay", "VST3", "/opt/plugins/again.vst3", 8);
        add ("Again", "Maker A", "Delay", "VST3", "/opt/plugins/again.vst3", 8);
        // Edge cases in one entry: no maker, a category of spaces only, a colon in the name and a
        // path with backslashes.
        add ("C:Odd", "", "  ", "VST", "C:\\plugins\\odd.dll", 9);
        return list;
    }
}

TEST (PluginMenuItems, LaysOutTheMenuAsTheFrameworkDoesForEverySortOrder)
{
    const auto list = plugins();

    for (const auto method : { juce::KnownPluginList::defaultOrder, juce::KnownPluginList::sortAlphabetically,
                               juce::KnownPluginList::sortByCategory, juce::KnownPluginList::sortByManufacturer,
                               juce::KnownPluginList::sortByFormat, juce::KnownPluginList::sortByFileSystemLocation,
                               juce::KnownPluginList::sortByInfoUpdateTime })
    {
        juce::PopupMenu expected, built;
        juce::KnownPluginList::addToMenu (expected, list, method);
        PluginMenuItems::addToMenu (built, list, method);

        const auto a = describe (expected), b = describe (built);
        EXPECT_EQ (a, b) << "sort method " << (int) method;
        // Two empty menus would also be equal, so at least one entry per description is required.
        // Submenu entries can make it more.
        EXPECT_GE (a.size(), list.size()) << (int) method;
    }

    // A chosen item leads back to its description.
    juce::PopupMenu menu;
    PluginMenuItems::addToMenu (menu, list, juce::KnownPluginList::sortAlphabetically);

    // The iterator descends into submenus here, and entries that merely open one are skipped since
    // they stand for no plugin. The text is cut at " (", so "Twin (VST3)" is compared as "Twin".
    // An index outside the list yields a default description, whose empty name fails the
    // comparison.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().subMenu == nullptr)
            EXPECT_EQ (list[juce::KnownPluginList::getIndexChosenByMenu (list, it.getItem().itemID)].name,
                       it.getItem().text.upToFirstOccurrenceOf (" (", false, false));
}
