/*
 * Finds an asset id by trying three places in turn, a stored -1 counting as absent.
 */
#include "framework/processor/AssetIds.h"

int AssetIds::idOf (const juce::ValueTree& presetMeta)
{
    // A missing child gives an invalid tree, whose getProperty returns the -1 default.
    if (const auto id = (int) presetMeta.getChildWithName (assetChildType).getProperty ("id", -1); id != -1)
        return id;

    if (const auto id = (int) presetMeta.getProperty ("asset_id", -1); id != -1)
        return id;

    return (int) presetMeta.getProperty ("asset_clip", -1);
}
