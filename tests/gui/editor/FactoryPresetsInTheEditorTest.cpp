// The factory presets in the shared content folder, as the editor's top bar and the browser show
// them to a user on a fresh install.

#include "TestBuildPaths.h"
#include "framework/state/PresetFiles.h"
#include "gui/MouseDriver.h"
#include "gui/browser/SearchCols.h"
#include "gui/browser/SearchLayout.h"
#include "gui/controls/PresetsComboBox.h"
#include "gui/editor/AP_Editor.h"
#include "gui/synth/SynthEditorFixture.h"
#include "support/ComponentSnapshot.h"

namespace
{
    /** The synthesiser with the shipped factory presets copied into the shared content folder. */
    struct FactoryPresetsFixture : SynthEditorFixture
    {
        // Replaces the whole shared folder with the presets of the source tree, and the destructor
        // deletes it again, so the path must be one that tests may empty. The member initialisers
        // have already run, so the path is set here.
        FactoryPresetsFixture()
        {
            common.deleteRecursively();
            EXPECT_TRUE (juce::File (MORVEL_SOURCE_DIR).getChildFile ("presets").copyDirectoryTo (common));

            // Looks only at files directly in the Factory folder, not in folders below it.
            for (const auto& f : common.getChildFile ("Morvel/Factory").findChildFiles (juce::File::findFiles, false, "*.fx"))
                names.add (f.getFileNameWithoutExtension());

            // Sorted without regard to case. The test compares this list with the menu's items in
            // order, so the order matters.
            names.sort (true);
        }

        ~FactoryPresetsFixture() override
        {
            common.deleteRecursively();
        }

        // Other presets in the list are allowed. With no names at all this would be true at once,
        // which is why the test first asserts how many there are.
        bool listsEveryName() const
        {
            const auto list = synth->getPresetNameList();

            for (const auto& n : names)
                if (! list.contains (n))
                    return false;

            return true;
        }

        // Needs both the end of loading and the right name, so neither an unfinished load nor a
        // finished load of another preset counts. Gives false after 30 seconds.
        bool waitForLoaded (const juce::String& name)
        {
            return runMessageLoopUntil ([&] { return ! synth->isLoading() && synth->getLoadedPresetName() == name; }, 30000);
        }

        const juce::File common = PresetFiles::getCommonPresetsFolder();
        juce::StringArray names;
    };

    // Finds the pack's submenu by its text and collects the text of its direct entries, in menu
    // order. The result is empty when the pack is missing.
    juce::StringArray itemsOfPack (const juce::PopupMenu& menu, const juce::String& pack)
    {
        juce::StringArray items;

        for (juce::PopupMenu::MenuItemIterator top (menu); top.next();)
            if (top.getItem().text == pack && top.getItem().subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator it (*top.getItem().subMenu); it.next();)
                    items.add (it.getItem().text);

        return items;
    }
}

TEST_F (FactoryPresetsFixture, ThePresetBoxNextPreviousAndTheBrowserFindThemInTheSharedFolder)
{
    ASSERT_GE (names.size(), 12);
    synth->triggerPresetSearch();
    // The names turn up while the message loop runs, and the steps below look them up in the list,
    // so the test stops here if they do not all arrive.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return listsEveryName(); }, 30000));

    std::unique_ptr<juce::AudioProcessorEditor> made (synth->createEditor());
    auto* editor = dynamic_cast<AP_Editor*> (made.get());
    ASSERT_NE (editor, nullptr);
    MouseDriver mouse (*editor, { 0, 0 }, { editor->getWidth(), editor->getHeight() });
    auto& layout = editor->getLayout();
    // The mouse driver clicks in the editor's coordinates, so a control's centre is converted
    // first.
    const auto centreOf = [editor] (juce::Component& c) { return editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(); };

    // The preset box opens on a click, with the factory pack in it.
    ASSERT_NE (layout.presetsBox, nullptr);
    mouse.click (centreOf (*layout.presetsBox));
    // The open menu is a modal component, so its arrival shows that the click worked.
    EXPECT_TRUE (runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5000));
    EXPECT_EQ (itemsOfPack (layout.presetsBox->getMenu(), "Factory"), names);
    juce::PopupMenu::dismissAllActiveMenus();
    // Waits for the menu to go, since a modal menu would take the clicks that follow.
    runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000);

    // Next and previous step through the list from a factory preset.
    synth->loadPresetByName (names[0], true);
    ASSERT_TRUE (waitForLoaded (names[0]));
    const auto list = synth->getPresetNameList();
    // Taken from the synthesiser's whole list, as other presets may stand between the factory
    // ones. The remainder wraps the end to the start: in a list of 12, index 11 leads to (11 + 1)
    // % 12 = 0.
    const auto next = list[(list.indexOf (names[0]) + 1) % list.size()];

    mouse.click (centreOf (layout.nextButton));
    EXPECT_TRUE (waitForLoaded (next)) << synth->getLoadedPresetName();
    // One step back from the next preset must arrive where the first click began.
    mouse.click (centreOf (layout.previousButton));
    EXPECT_TRUE (waitForLoaded (names[0])) << synth->getLoadedPresetName();

    EXPECT_TRUE (saveComponentSnapshot (*editor, getSnapshotFolder().getChildFile ("FactoryPresetLoaded.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*editor, getSnapshotFolder().getChildFile ("FactoryPresetLoaded@2x.png"), 2.0f));

    // The browser finds them by name and family.
    SearchLayout page (synth.get());
    // This page is built apart from the editor's own. The synchronous notification makes its
    // search box react before the call returns.
    page.getSearchBox().setText ("pad", juce::sendNotificationSync);

    juce::StringArray pads;

    for (const auto& n : names)
        if (n.containsIgnoreCase ("pad"))
            pads.add (n);

    // Without a matching name the check below would pass with nothing found.
    ASSERT_FALSE (pads.isEmpty());
    // Reads the results afresh at each call, because they can change while the message loop runs.
    const auto found = [&page]
    {
        juce::StringArray shown;

        for (const auto& r : page.getResults().copyPresetsOf ("Factory"))
            shown.add (r["name"].toString());

        return shown;
    };

    // Each matching factory preset must appear, and further rows do no harm. On failure the
    // message lists what was shown.
    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        const auto shown = found();

        for (const auto& p : pads)
            if (! shown.contains (p))
                return false;

        return true;
    }, 30000)) << found().joinIntoString (", ");
}
