/*
 * Compares a layout's admin menu with a table of IDs, texts, enabled states and ticks, then checks
 * what choosing items does to the shared flags. The layout is built directly around a plain panel,
 * without an editor window. The menu is rebuilt for each flag setting, and itemsOf turns it into a
 * map for lookup by ID.
 */
#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/editor/AP_Layout.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>

namespace
{
    struct AdminItem
    {
        juce::String text;
        bool enabled, ticked;
    };

    // Items with the same ID collapse into one entry, the last one winning.
    std::map<int, AdminItem> itemsOf (const juce::PopupMenu& menu)
    {
        std::map<int, AdminItem> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items[it.getItem().itemID] = { it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked };

        return items;
    }
}

TEST (AP_LayoutAdminMenu, EveryItemIsEnabledTheSwitchesFollowTheSharedFlags)
{
    ScopedStyleSheet sheet;
    std::unique_ptr<InternalPlugin> processor (InternalPlugin::createProcessorOfType (43));
    auto* panel = new juce::Component();
    panel->setSize (600, 300);
    AP_Layout layout (panel, processor.get());
    auto& shared = *processor->sharedData;

    for (const auto flags : { false, true })
    {
        SCOPED_TRACE (flags);
        shared.noGraphPainting = flags;
        // The flags are set opposite to each other, so a tick that follows the wrong flag shows
        // up: with flags false, only "No Audio Processing" is ticked.
        shared.noAudioProcessing = ! flags;
        const auto items = itemsOf (layout.buildAdminMenu());

        struct Expected { int id; const char* text; bool enabled; bool ticked; };
        const Expected expected[] = {
            { AP_Layout::showDebugItem, "Show Debug", true, false },
            { AP_Layout::refreshCurrentItem, "Refresh Current Preset", true, false },
            { AP_Layout::refreshAllItem, "Refresh All Presets", true, false },
            { AP_Layout::downloadPacksItem, "Download All Pack Presets", true, false },
            { AP_Layout::exportCurrentItem, "Export Current", true, false },
            { AP_Layout::exportPacksItem, "Export All Packs", true, false },
            { AP_Layout::noGraphPaintingItem, "No Graph Painting", true, flags },
            { AP_Layout::noAudioProcessingItem, "No Audio Processing", true, ! flags } };

        ASSERT_EQ (items.size(), std::size (expected));

        for (const auto& e : expected)
        {
            SCOPED_TRACE (e.id);
            // Stops the test before items.at(), which throws for an ID that is not in the map.
            ASSERT_EQ (items.count (e.id), 1u);
            EXPECT_EQ (items.at (e.id).text, e.text);
            EXPECT_EQ (items.at (e.id).enabled, e.enabled);
            EXPECT_EQ (items.at (e.id).ticked, e.ticked);
        }
    }

    // The two switches flip the shared flags; the rescans leave them alone (and start nothing
    // without developer rights).
    shared.noGraphPainting = false;
    shared.noAudioProcessing = false;
    layout.menuItemChosen (AP_Layout::noGraphPaintingItem);
    EXPECT_TRUE (shared.noGraphPainting.load());

    // Covers the refresh, download and export items as one range, which relies on their IDs being
    // consecutive.
    for (int id = AP_Layout::refreshCurrentItem; id <= AP_Layout::exportPacksItem; ++id)
        layout.menuItemChosen (id);

    // The flag is still true here, so choosing its item a second time must bring it back to false.
    layout.menuItemChosen (AP_Layout::noGraphPaintingItem);
    EXPECT_FALSE (shared.noGraphPainting.load());
    EXPECT_FALSE (shared.noAudioProcessing.load());
}
