/*
 * Checks the preset box's menu: how preset files in pack folders and the processor's own list of
 * names become grouped items, how the loaded preset is marked, and how a chosen item leads back to
 * a preset. Each test writes files and names first, then calls openBox, which builds the menu from
 * both. Item ids are positions in presetNames plus one, so they hold only for the list they were
 * made from. One test holds presetLock on a second thread to show that building the menu never
 * waits for it.
 */
#include "framework/processor/InternalPlugin.h"
#include "framework/state/PresetFiles.h"
#include "gui/controls/PresetsComboBox.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace
{
    /** A gain processor with preset files in pack folders of its own product folder, and a preset
        box of it on screen.
    */
    class PresetBoxFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            processor.reset (InternalPlugin::createProcessorOfType (43));
            productFolder = PresetFiles::getUserPresetsFolder().getChildFile (processor->getName());
            // Files left by an interrupted run would turn up as extra menu items.
            productFolder.deleteRecursively();
            onScreen.emplace();
        }

        // Taken down from the outside in: the driver refers to the box and the box to the
        // processor, so each goes before what it uses.
        void TearDown() override
        {
            driver.reset();
            box.reset();
            onScreen.reset();
            processor.reset();
            productFolder.deleteRecursively();
        }

        // The folder's name becomes the group in the menu and the file's name without ".fx" the
        // item's text.
        void addPreset (const juce::String& pack, const juce::String& name)
        {
            const auto file = productFolder.getChildFile (pack).getChildFile (name + ".fx");
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("<Preset/>");
        }

        // Call it after the files and presetNames are in place, because the menu is built from
        // them here.
        PresetsComboBox& openBox()
        {
            box = std::make_unique<PresetsComboBox> (processor.get());
            box->setSize (160, 22);
            driver = std::make_unique<MouseDriver> (*box);
            box->rebuildMenu();
            return *box;
        }

        struct Item { juce::String pack, name; int id; bool ticked; };

        // Flattens the submenus into one list. A top-level entry without a submenu is skipped, so
        // a menu that holds only a message gives an empty result.
        std::vector<Item> items() const
        {
            std::vector<Item> result;

            for (juce::PopupMenu::MenuItemIterator top (box->getMenu()); top.next();)
                if (auto* sub = top.getItem().subMenu.get())
                    for (juce::PopupMenu::MenuItemIterator it (*sub); it.next();)
                        result.push_back ({ top.getItem().text, it.getItem().text, it.getItem().itemID, it.getItem().isTicked });

            return result;
        }

        std::unique_ptr<InternalPlugin> processor;
        std::unique_ptr<PresetsComboBox> box;
        std::unique_ptr<MouseDriver> driver;
        juce::File productFolder;
        std::optional<EditorOnScreen> onScreen;
    };
}

TEST_F (PresetBoxFixture, WithoutPackFoldersAClickStillOpensTheMenuAndItSaysWhy)
{
    // Names in the list alone are not enough: without a pack folder, the menu still has just its
    // one disabled line.
    processor->presetNames = { "Alpha", "Beta" };
    openBox();
    ASSERT_EQ (box->getMenu().getNumItems(), 1);

    juce::PopupMenu::MenuItemIterator it (box->getMenu());
    ASSERT_TRUE (it.next());
    EXPECT_FALSE (it.getItem().isEnabled);
    EXPECT_TRUE (it.getItem().text.containsIgnoreCase ("no presets"));

    driver->click (box->getLocalBounds().getCentre().toFloat());
    // The menu opens without blocking the click and is recognised by becoming the modal component.
    EXPECT_TRUE (runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5000));
    // Closes the menu before TearDown destroys the box it belongs to.
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (PresetBoxFixture, OnePackAndTheListedPresetsOutsideItAreGroupedWithIdsOfTheList)
{
    // Written in the wrong order on purpose, so that Alpha coming first must be the work of
    // sorting.
    addPreset ("Keys", "Beta");
    addPreset ("Keys", "Alpha");
    processor->presetNames = { "Alpha", "Beta", "Loose" };
    openBox();

    const auto found = items();
    // Must stop on a mismatch, since the loop below uses the same index for the three expected
    // pairs.
    ASSERT_EQ (found.size(), 3u);

    const std::vector<std::pair<juce::String, juce::String>> expected { { "Keys", "Alpha" }, { "Keys", "Beta" }, { "No Pack", "Loose" } };

    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_EQ (found[i].pack, expected[i].first);
        EXPECT_EQ (found[i].name, expected[i].second);
        // Ids start at 1 because a popup menu returns 0 when it is dismissed.
        EXPECT_EQ (processor->presetNames[found[i].id - 1], found[i].name);
    }
}

TEST_F (PresetBoxFixture, ALoadedPresetIsTickedUntilTheStateIsEdited)
{
    addPreset ("Keys", "Alpha");
    processor->presetNames = { "Alpha" };
    processor->metaTree.setProperty ("name", "Alpha", nullptr);
    // A ValueTree is a reference to shared data, so without createCopy the edit below would change
    // both trees and they would never differ.
    processor->savedStateTree = processor->stateTree.createCopy();
    openBox();

    EXPECT_EQ (box->getLabel(), "Alpha");
    ASSERT_EQ (items().size(), 1u);
    EXPECT_TRUE (items()[0].ticked);

    processor->stateTree.setProperty ("edited", 1, nullptr);
    // The box is asked to rebuild here, so the test does not rely on it noticing the edit by
    // itself.
    box->rebuildMenu();

    EXPECT_EQ (box->getLabel(), "*Alpha*");
    ASSERT_EQ (items().size(), 1u);
    EXPECT_FALSE (items()[0].ticked);

    EXPECT_TRUE (saveComponentSnapshot (*box, getSnapshotFolder().getChildFile ("PresetsComboBox-modified.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*box, getSnapshotFolder().getChildFile ("PresetsComboBox-modified@2x.png"), 2.0f));
}

TEST_F (PresetBoxFixture, PresetsFoundInAPackJoinTheSortedListBeforeItemsAreMade)
{
    addPreset ("Keys", "Charlie");
    addPreset ("Keys", "Alpha");
    addPreset ("Pads", "Bravo");
    processor->presetNames = { "Delta" };
    openBox();

    // The list is merged and sorted first and numbered afterwards: Bravo is item 2. Ids given out
    // before the sort would point at other names.
    EXPECT_EQ (processor->presetNames, juce::StringArray ({ "Alpha", "Bravo", "Charlie", "Delta" }));

    for (const auto& item : items())
    {
        SCOPED_TRACE (item.name);
        EXPECT_EQ (processor->presetNames[item.id - 1], item.name);
        EXPECT_EQ (box->getNameForItem (item.id), item.name);
    }
}

TEST_F (PresetBoxFixture, AResultLoadsTheNameOfItsItemAfterTheListShifted)
{
    addPreset ("Keys", "Alpha");
    addPreset ("Keys", "Beta");
    processor->presetNames = { "Alpha", "Beta" };
    openBox();

    // This is 2, from a list in which Beta is second.
    const auto betaId = processor->presetNames.indexOf ("Beta") + 1;

    {
        const juce::ScopedLock sl (processor->presetLock);
        processor->presetNames.insert (0, "Aardvark");   // a rescan in between
    }

    box->handleMenuResult (betaId);
    // After the insertion, position 2 - 1 holds Alpha. The item's remembered name still finds
    // Beta, now at index 2.
    EXPECT_EQ (processor->presetIndex, processor->presetNames.indexOf ("Beta"));

    box->handleMenuResult (0);   // dismissed: nothing
    EXPECT_EQ (processor->presetIndex, processor->presetNames.indexOf ("Beta"));
}

TEST_F (PresetBoxFixture, ABusyPresetLockGivesAnEmptyMenuWithoutWaiting)
{
    addPreset ("Keys", "Alpha");
    processor->presetNames = { "Alpha" };

    std::atomic<bool> held { false }, release { false };
    // A second thread is needed because a juce::CriticalSection lets the thread that holds it
    // enter again; locked from here, it would not look busy.
    std::thread holder ([&]
    {
        const juce::ScopedLock sl (processor->presetLock);
        held = true;

        while (! release)
            std::this_thread::yield();
    });

    // Without this wait the box might take the lock before the other thread does.
    while (! held)
        std::this_thread::yield();

    // The lock is released only further down, so a rebuild that waited for it would hang the test
    // here.
    openBox();
    EXPECT_EQ (box->getMenu().getNumItems(), 0);

    release = true;
    holder.join();

    box->rebuildMenu();
    EXPECT_EQ (items().size(), 1u);
}

TEST_F (PresetBoxFixture, TallBoxesAreHalfAsHighAsWide)
{
    // Made without openBox, as only the size matters: a width of 100 limits the height to 50, and
    // a height of 30 is below that and stays.
    box = std::make_unique<PresetsComboBox> (processor.get());
    box->setSize (100, 80);
    EXPECT_EQ (box->getHeight(), 50);
    box->setSize (100, 30);
    EXPECT_EQ (box->getHeight(), 30);
}
