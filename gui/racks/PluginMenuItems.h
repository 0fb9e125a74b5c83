#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in items of a menu, as juce::KnownPluginList::addToMenu lays them out (the same tree
    of folders, names, formats after repeated names, and item ids: 0x324503f4 + the index of the
    first description of the list it duplicates, so KnownPluginList::getIndexChosenByMenu reads
    them), built in time proportional to the list rather than to its square: the item ids come
    from one index of the list, the repeated names from one count per folder. No item is ticked.

    Any thread (a menu is only built here, not shown).
*/
namespace PluginMenuItems
{
    constexpr int firstItemId = 0x324503f4;

    void addToMenu (juce::PopupMenu& menu, const juce::Array<juce::PluginDescription>& plugins,
                    juce::KnownPluginList::SortMethod sortMethod);
}
