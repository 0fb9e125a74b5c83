#pragma once

#include "framework/chain/PluginReferencer.h"

#include <functional>

/** The effect menu of the racks: "Empty" (203, only for a slot that holds an effect), the known
    effects (built-in and scanned plug-ins, no instruments) in the process-wide sort order,
    "Manage Plugins" (204) and a "Sort By" submenu (1001 ABC, 1002 Category, 1003 Manufacturer,
    1005 Folder). Message thread.
*/
namespace EffectMenu
{
    enum Ids { emptySlot = 203, sortAlphabetical = 1001, sortCategory = 1002, sortManufacturer = 1003, sortFolder = 1005 };

    /** The menu for a list of candidate effects, sorted by the process-wide sort method; with
        "Empty" first when the slot it is for holds an effect.
    */
    juce::PopupMenu build (const juce::Array<juce::PluginDescription>& effects, bool slotHoldsEffect = false);

    /** The effects a slot offers (its chain's known list without instruments). */
    juce::Array<juce::PluginDescription> effectsFor (PluginReferencer& slot);

    /** Acts on a result: 0 nothing, 203 empties the slot, 204 opens the plug-in list, 1000-1100
        set the sort method, anything else goes to the slot as a menu choice.
    */
    void handleResult (PluginReferencer& slot, int result);

    /** Opens the slot's effect menu asynchronously at a component; onDone runs after the result
        was handled (only while the component still exists).
    */
    void show (PluginReferencer::Ptr slot, juce::Component& target, std::function<void (int)> onDone = {});

    /** Opens the plug-in list window (what 204 does). */
    void showPluginList();
}
