/*
 * Keeps a hash map from path to child beside a list tree. Insertions and removals adjust single
 * entries, while a rebuild walks the whole list. A flag remembers whether two children ever shared
 * a path, so that only then does a removal pay for a search.
 */
#include "library/PathIndex.h"

namespace
{
    const juce::Identifier pathId ("path");
}

PathIndex::PathIndex (juce::ValueTree listToIndex)
    : list (std::move (listToIndex))
{
    rebuild();
}

juce::ValueTree PathIndex::find (const juce::String& path) const
{
    if (const auto found = byPath.find (path); found != byPath.end())
        return found->second;

    return {};
}

void PathIndex::added (const juce::ValueTree& child)
{
    if (! child.hasProperty (pathId))
        return;

    const auto path = child[pathId].toString();
    auto [entry, isNew] = byPath.try_emplace (path, child);

    if (isNew || entry->second == child)
        return;

    // A later duplicate stays behind the earlier one, unless it was inserted before it.
    hasDuplicates = true;

    // The child must already be in the list: indexOf() gives -1 for one that is not, which would
    // win this comparison.
    if (list.indexOf (child) < list.indexOf (entry->second))
        entry->second = child;
}

void PathIndex::removed (const juce::ValueTree& child)
{
    if (! child.hasProperty (pathId))
        return;

    const auto path = child[pathId].toString();

    // Removing a duplicate that is not the indexed one changes nothing. The child must have left
    // the list by now, or the walk could find it again.
    if (const auto found = byPath.find (path); found != byPath.end() && found->second == child)
    {
        // Only a list that ever held two records of a path needs the walk for the next one.
        if (auto next = hasDuplicates ? firstWithPath (path) : juce::ValueTree(); next.isValid())
            found->second = next;
        else
            byPath.erase (found);
    }
}

void PathIndex::rebuild()
{
    byPath.clear();
    byPath.reserve ((size_t) list.getNumChildren());
    hasDuplicates = false;

    // try_emplace() leaves an existing entry alone, so walking in list order keeps the first
    // child.
    for (const auto& child : list)
        if (child.hasProperty (pathId))
            if (! byPath.try_emplace (child[pathId].toString(), child).second)
                hasDuplicates = true;
}

juce::ValueTree PathIndex::firstWithPath (const juce::String& path) const
{
    for (const auto& child : list)
        if (child.hasProperty (pathId) && child[pathId].toString() == path)
            return child;

    return {};
}
