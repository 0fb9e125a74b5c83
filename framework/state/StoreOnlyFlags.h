#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The flags of a preset record that only the store may set: whether the user owns the preset,
    and its asset's "owned" and "producer_id". Preset files and state chunks are in the user's
    hands, so their copies of these flags are dropped before a record from them is used: the
    flags are only ever a cache of the store's answers.
*/
namespace StoreOnlyFlags
{
    /** Removes the flags (the preset's "owned", the "asset" child's "owned" and "producer_id")
        from a tree read from a file or a state chunk. Names are compared ignoring case.
    */
    void removeFrom (juce::ValueTree tree);

    /** True for a property of a preset record that only the store may set ("owned"). */
    bool isStoreOnlyPresetProperty (const juce::Identifier& name);

    /** True for a property of an asset record that only the store may set. */
    bool isStoreOnlyAssetProperty (const juce::Identifier& name);
}
