#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Which store asset a preset's metadata names.

    The asset id is the "id" of the metadata's "asset" child; older presets that have none name it
    in their own "asset_id", and older still in "asset_clip". -1 means no asset.

    Threads: any; reads only the tree it is given (the caller keeps it from changing meanwhile).
*/
struct AssetIds
{
    static constexpr const char* assetChildType = "asset";

    /** The asset id of a preset's metadata tree, or -1; never changes the tree. */
    static int idOf (const juce::ValueTree& presetMeta);
};
