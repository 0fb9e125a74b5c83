// Store assets and content access: the loaded preset's asset record, its ownership, the access
// rule and the preset downloads in flight.

#include "framework/processor/InternalPlugin.h"

#include "framework/processor/AssetIds.h"
#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"
#include "framework/state/StoreOnlyFlags.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
    const juce::Identifier assetTypeId { "asset" };

    /** A fragment of the host name of the outside marketplace older assets were kept on: links
        to it are refreshed from the store.
    */
    constexpr const char* oldMarketplaceFragment = "quaymart.";

    /** A download that nobody reported as ended may be asked for again after this long. */
    constexpr juce::uint32 downloadInFlightTimeoutMs = 120000;

    /** The preset downloads asked of the store and not yet ended, one locked process-wide set
        (any thread), and the last name asked for. A download belongs to the web client that
        makes it: one that goes takes its downloads with it.
    */
    struct DownloadsInFlight
    {
        struct Download
        {
            std::weak_ptr<StoreClient> client;
            juce::String name;          // lower case
            juce::uint32 started = 0;
        };

        std::mutex lock;
        std::vector<Download> downloads;
        juce::String last;

        static DownloadsInFlight& get()
        {
            static DownloadsInFlight inFlight;
            return inFlight;
        }

        /** Records a download of name by client; false when that client has one in flight. */
        bool begin (const std::shared_ptr<StoreClient>& client, const juce::String& name)
        {
            const std::lock_guard<std::mutex> sl (lock);
            const auto now = juce::Time::getMillisecondCounter();
            const auto key = name.toLowerCase();
            forgetStale (now);

            for (const auto& d : downloads)
                if (d.name == key && ! d.client.owner_before (client) && ! client.owner_before (d.client))
                    return false;

            downloads.push_back ({ client, key, now });
            last = name;
            return true;
        }

        void end (const juce::String& name)
        {
            const std::lock_guard<std::mutex> sl (lock);
            const auto key = name.toLowerCase();
            downloads.erase (std::remove_if (downloads.begin(), downloads.end(), [&] (const Download& d) { return d.name == key; }),
                             downloads.end());
        }

        bool contains (const juce::String& name)
        {
            const std::lock_guard<std::mutex> sl (lock);
            forgetStale (juce::Time::getMillisecondCounter());
            const auto key = name.toLowerCase();
            return std::any_of (downloads.begin(), downloads.end(), [&] (const Download& d) { return d.name == key; });
        }

        juce::String getLast()
        {
            const std::lock_guard<std::mutex> sl (lock);
            return last;
        }

    private:
        /** Drops the downloads of clients that are gone and those nobody reported in time. */
        void forgetStale (juce::uint32 now)
        {
            downloads.erase (std::remove_if (downloads.begin(), downloads.end(), [now] (const Download& d)
                             {
                                 return d.client.expired() || now - d.started >= downloadInFlightTimeoutMs;
                             }),
                             downloads.end());
        }
    };

    juce::String assetLinkOf (const juce::ValueTree& asset)
    {
        for (const auto* key : { "download_link", "audio_link", "preview_link" })
            if (asset.hasProperty (key))
                return asset[key].toString();

        return {};
    }
}

//==============================================================================
bool InternalPlugin::hasContentAccess (const juce::ValueTree& preset, int userId)
{
    // A preset without "dirty" counts as changed: its price and pack are not looked at.
    if (! (bool) preset.getProperty ("dirty", true))
        if ((int) preset.getProperty ("price", 1) == 0 || preset["pack"].toString() == "Core")
            return true;

    if ((bool) preset.getProperty ("owned", false))
        return true;

    const auto asset = preset.getChildWithName (assetTypeId);

    if ((bool) asset.getProperty ("owned", false))
        return true;

    return (int) asset.getProperty ("producer_id", -11) == userId;
}

bool InternalPlugin::canUsePreset()
{
    return hasContentAccess (metaTree, sharedData->getUserId());
}

void InternalPlugin::setPresetOwned (bool owned)
{
    if ((bool) metaTree.getProperty ("owned", false) != owned)
        metaTree.setProperty ("owned", owned, nullptr);
}

void InternalPlugin::setAssetOwned (bool owned)
{
    auto asset = metaTree.getOrCreateChildWithName (assetTypeId, nullptr);

    if ((bool) asset.getProperty ("owned", false) != owned)
        asset.setProperty ("owned", owned, nullptr);
}

bool InternalPlugin::checkAssetOwned()
{
    const auto id = getAssetId();

    if (id == -1)
        return true;

    const auto owned = (bool) metaTree.getOrCreateChildWithName (assetTypeId, nullptr).getProperty ("owned", false);
    auto* library = sharedData->getLibraryManager();
    const auto inLibrary = library != nullptr && library->isClipOwned (id);

    if (! owned && ! inLibrary)
        return false;

    if (! owned)
        setAssetOwned (true);

    if (! inLibrary && library != nullptr)
    {
        const juce::ScopedLock sl (library->getLock());

        if (auto clip = library->getClip (id); clip.isValid())
            clip.setProperty ("owned", true, nullptr);
    }

    return true;
}

//==============================================================================
int InternalPlugin::getAssetId()
{
    return AssetIds::idOf (metaTree);
}

juce::URL InternalPlugin::getAssetLinks()
{
    auto link = assetLinkOf (metaTree.getOrCreateChildWithName (assetTypeId, nullptr))
                    .replace ("/API/Media/5462/", "/API/Media/1/");

    if (link.containsIgnoreCase (oldMarketplaceFragment))
        refreshAssetInfo (false);

    return link.isEmpty() ? juce::URL() : juce::URL (link);
}

juce::File InternalPlugin::getAssetDownloadLink()
{
    const auto link = getAssetLinks();

    if (link.toString (true).isEmpty())
        return {};

    return getWebClient().getLocalFileForLink (link);
}

void InternalPlugin::applyAssetInfo (juce::ValueTree info, bool force)
{
    const juce::ScopedTryLock stl (presetLock);

    if (! stl.isLocked() || ! info.isValid())
        return;

    if (auto* library = sharedData->getLibraryManager())
    {
        const juce::ScopedLock sl (library->getLock());
        library->updateSample (info.createCopy());
    }

    if (! info.hasProperty ("id"))
        return;

    auto asset = metaTree.getOrCreateChildWithName (assetTypeId, nullptr);
    const int infoId = info.getProperty ("id", -1);
    const int assetId = asset.getProperty ("id", -1);

    if (infoId != -1 && (force || assetId == -1 || infoId == assetId))
    {
        const auto usable = canUsePreset();

        for (int i = 0; i < info.getNumProperties(); ++i)
        {
            const auto key = info.getPropertyName (i);

            if (! key.toString().equalsIgnoreCase ("owned"))
                asset.setProperty (key, info[key], nullptr);
            else if ((bool) info[key])
                asset.setProperty ("owned", true, nullptr);
        }

        // Whatever the reply says, a preset the user may use owns its asset.
        if (usable)
            asset.setProperty ("owned", true, nullptr);
    }

    // A missing asset file is fetched (the client skips a download to that file that runs).
    auto& client = getWebClient();

    if (const auto link = getAssetLinks(); link.toString (true).isNotEmpty())
        if (const auto local = client.getLocalFileForLink (link); local == juce::File() || ! local.existsAsFile())
            client.downloadAssetFile (getAssetLinks());

    sendChangeMessage();
}

void InternalPlugin::requestAssetInfo (bool synchronous)
{
    if (! isMaster || ! metaTree.isValid())
        return;

    int id = -1;
    juce::String name;
    {
        // The lock is held only to read the record, never across the request.
        const juce::ScopedTryLock stl (presetLock);

        if (! stl.isLocked())
            return;

        id = metaTree.hasProperty ("id") ? (int) metaTree["id"] : -1;
        name = metaTree["name"].toString();

        if (name.isEmpty())
            name = metaTree["preset_name"].toString();
    }

    // The reply, synchronous or queued, reaches the processor through the client's replies.
    if (id != -1)
        getWebClient().requestPresetRecord (id, synchronous);
    else if (name.isNotEmpty())
        getWebClient().requestPresetRecordByName (getName(), name, synchronous);
}

void InternalPlugin::refreshAssetInfo (bool synchronous)
{
    if (! metaTree.isValid())
        return;

    auto& client = getWebClient();
    const auto id = getAssetId();

    if (id == -1)
    {
        juce::ValueTree reply;

        if (metaTree.hasProperty ("asset_id"))
        {
            if (const int v = metaTree.getProperty ("asset_id", -1); v != 0)
                reply = client.requestClipRecord (v, synchronous, false);
        }
        else if (metaTree.hasProperty ("SampleBankName"))
        {
            reply = client.requestClipRecordByFileName (metaTree["SampleBankName"].toString() + "_sample.flac", {}, synchronous);
        }

        if (reply.isValid())
            applyAssetInfo (reply, false);

        return;
    }

    const auto owned = canUsePreset();
    metaTree.getOrCreateChildWithName (assetTypeId, nullptr).removeAllProperties (nullptr);

    // A synchronous request's own reply, never whatever reply is newest in the cache.
    if (const auto reply = client.requestClipRecord (id, synchronous, owned); reply.isValid() && (int) reply.getProperty ("id", -1) == id)
        applyAssetInfo (reply, false);
}

//==============================================================================
void InternalPlugin::requestPresetDownload (const juce::String& name)
{
    getWebClient();

    if (name.isEmpty() || ! DownloadsInFlight::get().begin (webClient, name))
        return;

    auto pack = metaTree["pack"].toString();

    if (auto* library = sharedData->getLibraryManager())
    {
        const juce::ScopedLock sl (library->getLock());

        if (const auto entry = library->getPreset (getName(), name); entry["pack"].toString().isNotEmpty())
            pack = entry["pack"].toString();
    }

    getWebClient().downloadPreset (name, getName(), pack.isNotEmpty() ? pack : juce::String ("Core"));
}

void InternalPlugin::presetDownloadEnded (const juce::String& name)
{
    DownloadsInFlight::get().end (name);
}

bool InternalPlugin::isPresetDownloadInFlight (const juce::String& name)
{
    return DownloadsInFlight::get().contains (name);
}

juce::String InternalPlugin::getLastDownloadRequest()
{
    return DownloadsInFlight::get().getLast();
}
