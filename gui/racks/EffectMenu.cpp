/*
 * Builds the racks' effect menu and turns the chosen id into an action on a slot. Opening the menu
 * returns at once: the result arrives later in a callback, which passes it through handleResult
 * and then to onDone. The fixed entries have ids of their own, and what handleResult doesn't treat
 * itself goes on to the slot.
 */
#include "gui/racks/EffectMenu.h"

#include "framework/chain/NativeEffectList.h"
#include "framework/hosting/PluginListCommands.h"
#include "framework/hosting/PluginListWindow.h"
#include "framework/state/MySharedData.h"
#include "gui/racks/PluginMenuItems.h"

namespace EffectMenu
{
    juce::PopupMenu build (const juce::Array<juce::PluginDescription>& effects, bool slotHoldsEffect)
    {
        const auto method = (juce::KnownPluginList::SortMethod) PluginReferencer::getMenuSortMethod();

        juce::PopupMenu menu;

        if (slotHoldsEffect)
        {
            menu.addItem (emptySlot, "Empty");
            menu.addSeparator();
        }

        PluginMenuItems::addToMenu (menu, effects, method);
        menu.addSeparator();
        menu.addItem (PluginReferencer::manageCommandId, "Manage Plugins");

        juce::PopupMenu sortMenu;
        const std::pair<int, const char*> sorts[] = { { sortAlphabetical, "ABC" }, { sortCategory, "Category" },
                                                      { sortManufacturer, "Manufacturer" }, { sortFolder, "Folder" } };

        // Each id is the base plus the number of its sort method, so taking off the base shows
        // which entry to tick.
        for (auto& [id, text] : sorts)
            sortMenu.addItem (id, text, true, id - PluginReferencer::sortMenuBase == (int) method);

        menu.addSubMenu ("Sort By", sortMenu);
        return menu;
    }

    juce::Array<juce::PluginDescription> effectsFor (PluginReferencer& slot)
    {
        // A slot without services offers no effects; its menu still has the plug-in list and sort
        // entries.
        if (auto services = slot.getServices())
            return NativeEffectList::getEffectPluginTypes (services->getKnownPluginList());

        return {};
    }

    void handleResult (PluginReferencer& slot, int result)
    {
        // The last branch also takes the sort ids and the 0 of a dismissed menu, so the slot has
        // to tell them apart.
        if (result == emptySlot)
            slot.clearEffect();
        else if (result == PluginReferencer::manageCommandId)
            showPluginList();
        else
            slot.handleEffectMenuChoice (result);
    }

    void show (PluginReferencer::Ptr slot, juce::Component& target, std::function<void (int)> onDone)
    {
        if (slot == nullptr)
            return;

        // The callback holds a counted reference, so the slot lives until the menu closes. The
        // target is only watched: if it is gone by then, the choice is dropped without being
        // handled.
        build (effectsFor (*slot), slot->hasPluginInstance())
            .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                            [slot, safe = juce::Component::SafePointer<juce::Component> (&target),
                             onDone = std::move (onDone)] (int result)
                            {
                                if (safe == nullptr)
                                    return;

                                handleResult (*slot, result);

                                if (onDone != nullptr)
                                    onDone (result);
                            });
    }

    void showPluginList()
    {
        auto shared = MySharedData::getInstance();
        PluginListCommands::perform (PluginListCommands::managePlugins,
                                     [shared]
                                     {
                                         PluginListWindow::showWindow (shared, shared->formatManager, shared->knownPluginList);
                                     });
    }
}
