/*
 * Turns a plug-in list into nested menu items whose ids lead back to positions in that list.
 * addToMenu first maps each plug-in's identity to its earliest index, then has JUCE sort the list
 * into a folder tree, and addFolder walks that tree looking the ids up in the map.
 */
#include "gui/racks/PluginMenuItems.h"

#include <unordered_map>

namespace
{
    using Tree = juce::KnownPluginList::PluginTree;

    /** What makes two descriptions the same plug-in (PluginDescription::isDuplicateOf). */
    juce::String identityOf (const juce::PluginDescription& d)
    {
        // The line breaks keep the fields apart, so that uids 1 and 23 do not read the same as 12
        // and 3.
        return d.fileOrIdentifier + "\n" + juce::String (d.deprecatedUid) + "\n" + juce::String (d.uniqueId);
    }

    void addFolder (const Tree& tree, juce::PopupMenu& menu, const std::unordered_map<juce::String, int>& firstIndex)
    {
        // Subfolders come before the folder's own plug-ins, each filled by recursion before it is
        // added.
        for (auto* sub : tree.subFolders)
        {
            juce::PopupMenu subMenu;
            addFolder (*sub, subMenu, firstIndex);
            menu.addSubMenu (sub->folder, subMenu, true, nullptr, false, 0);
        }

        std::unordered_map<juce::String, int> nameCounts;

        for (const auto& plugin : tree.plugins)
            ++nameCounts[plugin.name];

        for (const auto& plugin : tree.plugins)
        {
            auto name = plugin.name;

            // Names are counted within this folder only; the same name in another folder adds no
            // format suffix.
            if (nameCounts[plugin.name] > 1)
                name << " (" << plugin.pluginFormatName << ')';

            const auto found = firstIndex.find (identityOf (plugin));
            // Duplicates share the first one's id: copies at indices 2 and 5 both get firstItemId
            // + 2. The map must therefore come from the same list as the tree.
            const auto id = found != firstIndex.end() ? PluginMenuItems::firstItemId + found->second : 0;
            menu.addItem (id, name, true, false);
        }
    }
}

void PluginMenuItems::addToMenu (juce::PopupMenu& menu, const juce::Array<juce::PluginDescription>& plugins,
                                 juce::KnownPluginList::SortMethod sortMethod)
{
    std::unordered_map<juce::String, int> firstIndex;
    firstIndex.reserve ((size_t) plugins.size());

    for (int i = 0; i < plugins.size(); ++i)
        firstIndex.emplace (identityOf (plugins.getReference (i)), i);   // keeps the first of duplicates

    const auto tree = juce::KnownPluginList::createTree (plugins, sortMethod);
    addFolder (*tree, menu, firstIndex);
}
