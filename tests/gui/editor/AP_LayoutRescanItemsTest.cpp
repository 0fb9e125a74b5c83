/*
 * Checks that the admin menu offers each rescan and export item, enabled and with its text, and
 * that choosing it starts the matching job. The processor only records the job numbers it is asked
 * for, so no content is scanned. It is declared before the editor that uses it and so outlives it.
 */
#include "framework/processor/ProcessorPanels.h"
#include "framework/state/StateTestSupport.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/editor/AP_Editor.h"
#include "gui/editor/AP_Layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** A processor that records the content rescanner jobs asked of it. */
    struct RescanProcessor : NamedProcessor
    {
        // Keeps each request in order, so a repeated or wrong job shows up as well as a missing
        // one.
        void startContentRescan (int job) override          { jobs.push_back (job); }

        std::vector<int> jobs;
    };
}

TEST (AP_LayoutRescanItems, EachRescanAndExportItemStartsItsJob)
{
    ScopedStyleSheet sheet;
    RescanProcessor processor;
    auto* panel = new juce::Component();
    panel->setSize (600, 300);
    std::unique_ptr<AP_Editor> editor (static_cast<AP_Editor*> (createEditorWindow (panel, processor)));
    auto& layout = editor->getLayout();

    struct Item { int id; const char* text; int job; };
    const Item items[] = {
        { AP_Layout::refreshCurrentItem, "Refresh Current Preset", 0 },
        { AP_Layout::refreshAllItem, "Refresh All Presets", 1 },
        { AP_Layout::downloadPacksItem, "Download All Pack Presets", 2 },
        { AP_Layout::exportCurrentItem, "Export Current", 3 },
        { AP_Layout::exportPacksItem, "Export All Packs", 4 },
    };

    const auto menu = layout.buildAdminMenu();

    for (const auto& item : items)
    {
        SCOPED_TRACE (item.text);
        processor.jobs.clear();

        // The item as the menu offers it, chosen as the menu's result handler chooses it.
        auto offered = false;

        // The iterator does not enter submenus, so an item moved into one would count as not
        // offered.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            if (it.getItem().itemID == item.id)
            {
                offered = true;
                EXPECT_EQ (it.getItem().text, item.text);
                EXPECT_TRUE (it.getItem().isEnabled);
            }
        }

        ASSERT_TRUE (offered);
        layout.menuItemChosen (item.id);
        // The list was cleared for this item, so it must hold exactly this one job.
        EXPECT_EQ (processor.jobs, std::vector<int> ({ item.job }));
    }

    // The other items start no job.
    processor.jobs.clear();
    // A popup menu gives 0 when it is dismissed without a choice.
    layout.menuItemChosen (0);
    layout.menuItemChosen (AP_Layout::noGraphPaintingItem);
    // Chosen a second time, so that a repeated choice is covered too.
    layout.menuItemChosen (AP_Layout::noGraphPaintingItem);
    EXPECT_TRUE (processor.jobs.empty());
}
