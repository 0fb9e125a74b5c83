// Store assets and content access: the loaded preset's asset record, its ownership and the
// access rule.

#include "framework/processor/InternalPlugin.h"

#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"

bool InternalPlugin::hasContentAccess (const juce::ValueTree& preset, int userId)
{
    if (! (bool) preset.getProperty ("dirty", true))
        if ((int) preset.getProperty ("price", 1) == 0 || preset["pack"].toString() == "Core")
            return true;

    if ((bool) preset.getProperty ("owned", false))
        return true;

    const auto asset = preset.getChildWithName ("asset");

    if ((bool) asset.getProperty ("owned", false))
        return true;

    return (int) asset.getProperty ("producer_id", -11) == userId;
}

bool InternalPlugin::canUsePreset()                  { return hasContentAccess (metaTree, sharedData->getUserId()); }
bool InternalPlugin::checkAssetOwned()               { return getAssetId() == -1; }

void InternalPlugin::setAssetOwned (bool owned)
{
    auto asset = metaTree.getOrCreateChildWithName ("asset", nullptr);

    if ((bool) asset.getProperty ("owned", false) != owned)
        asset.setProperty ("owned", owned, nullptr);
}

int InternalPlugin::getAssetId()
{
    const auto asset = metaTree.getOrCreateChildWithName ("asset", nullptr);

    if (const int id = asset.getProperty ("id", -1); id != -1)
        return id;

    if (const int id = metaTree.getProperty ("asset_id", -1); id != -1)
        return id;

    return metaTree.getProperty ("asset_clip", -1);
}

juce::URL InternalPlugin::getAssetLinks()            { return {}; }
juce::File InternalPlugin::getAssetDownloadLink()    { return {}; }
void InternalPlugin::applyAssetInfo (juce::ValueTree, bool) {}
void InternalPlugin::requestAssetInfo (bool)         {}
void InternalPlugin::refreshAssetInfo (bool)         {}
void InternalPlugin::presetDownloadEnded (const juce::String&) {}
bool InternalPlugin::isPresetDownloadInFlight (const juce::String&) { return false; }
