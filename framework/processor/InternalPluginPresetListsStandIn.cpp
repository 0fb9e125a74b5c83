// STAND-IN: the least of the preset lists' and store assets' operations the store replies and the
// content rescanner use, until the preset lists arrive (then this file goes).

#include "framework/processor/InternalPlugin.h"

#include "framework/processor/PresetSearch.h"

int InternalPlugin::getAssetId()
{
    const auto asset = metaTree.getChildWithName ("asset");

    if (asset.hasProperty ("id"))
        return (int) asset["id"];

    for (auto* key : { "asset_id", "asset_clip" })
        if (metaTree.hasProperty (key))
            return (int) metaTree[key];

    return -1;
}

void InternalPlugin::applyAssetInfo (juce::ValueTree info, bool)
{
    auto asset = metaTree.getOrCreateChildWithName ("asset", nullptr);

    if ((int) info.getProperty ("id", -1) != -1)
        asset.setProperty ("id", info["id"], nullptr);
}

void InternalPlugin::setAssetOwned (bool owned)
{
    metaTree.getOrCreateChildWithName ("asset", nullptr).setProperty ("owned", owned, nullptr);
}

juce::File InternalPlugin::deletePresetFile (const juce::File& file)
{
    return file;
}

juce::ValueTree InternalPlugin::getPresetEntry (const juce::String& name)
{
    return presetsTree.getChildWithProperty ("name", name);
}

void InternalPlugin::requestAssetInfo (bool)   {}
void InternalPlugin::refreshAssetInfo (bool)   {}

juce::ValueTree InternalPlugin::getPackPresets()
{
    return PresetSearch::getPackPresets (*this);
}
