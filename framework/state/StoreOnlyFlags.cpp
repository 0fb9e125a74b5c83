/*
 * Strips properties in place: a ValueTree is a handle to shared data, so the by-value parameters
 * still alter the caller's tree. Only the root and its direct "asset" children are visited.
 */
#include "framework/state/StoreOnlyFlags.h"

namespace
{
    void removeIf (juce::ValueTree tree, bool (*matches) (const juce::Identifier&))
    {
        // Runs from the last property down, because a removal shifts the indexes of those after
        // it.
        for (int i = tree.getNumProperties(); --i >= 0;)
            if (const auto name = tree.getPropertyName (i); matches (name))
                tree.removeProperty (name, nullptr);
    }
}

bool StoreOnlyFlags::isStoreOnlyPresetProperty (const juce::Identifier& name)
{
    return name.toString().equalsIgnoreCase ("owned");
}

bool StoreOnlyFlags::isStoreOnlyAssetProperty (const juce::Identifier& name)
{
    return name.toString().equalsIgnoreCase ("owned") || name.toString().equalsIgnoreCase ("producer_id");
}

void StoreOnlyFlags::removeFrom (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    removeIf (tree, isStoreOnlyPresetProperty);

    for (auto child : tree)
        if (child.getType().toString().equalsIgnoreCase ("asset"))
            removeIf (child, isStoreOnlyAssetProperty);
}
