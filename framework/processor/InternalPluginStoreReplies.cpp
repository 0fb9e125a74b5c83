// Store and account replies to the processor, the account refresh and the content rescanner's start.

#include "framework/processor/InternalPlugin.h"

#include "core/realtime/MessageThread.h"
#include "framework/processor/ContentRescanner.h"
#include "framework/processor/StoreReplyInbox.h"
#include "framework/state/ContentNames.h"
#include "framework/state/MySharedData.h"
#include "framework/state/Notifications.h"
#include "framework/state/PresetFiles.h"

namespace
{
    /** A reply tree that holds nothing (the reply was empty or not JSON). */
    bool isEmptyReply (const juce::ValueTree& tree)
    {
        return ! tree.isValid() || (tree.getNumProperties() == 0 && tree.getNumChildren() == 0);
    }

    /** The value of a request parameter; empty when the address has none of that name. */
    juce::String parameterOf (const juce::URL& url, const juce::String& name)
    {
        const auto index = url.getParameterNames().indexOf (name);
        return index >= 0 ? url.getParameterValues()[index] : juce::String();
    }
}

//==============================================================================
void InternalPlugin::listenToStoreReplies (StoreClient& client)
{
    // The callback runs on whichever thread kept the reply; the handling belongs to the message
    // thread (it changes the lists, the packs and the account). The inbox keeps every reply
    // until then, and one pass is posted at a time.
    if (storeReplies == nullptr)
        storeReplies = std::make_shared<StoreReplyInbox>();

    client.setReplyCallback ([weak = juce::WeakReference<InternalPlugin> (this), inbox = storeReplies] (const StoreClient::Reply& reply)
    {
        if (! inbox->add (reply))
            return;

        const auto posted = juce::MessageManager::callAsync ([weak, inbox]
        {
            inbox->passStarted();

            if (auto* processor = weak.get())
                processor->onStoreResponse();
        });

        // Without a message loop no pass can wait: the next reply tries again.
        if (! posted)
            inbox->passStarted();
    });
}

void InternalPlugin::onStoreResponse()
{
    jassert (MessageThread::isCurrent());

    if (webClient == nullptr || storeReplies == nullptr)
        return;

    // The client may be replaced while a hook runs; the pass keeps this one.
    const auto client = webClient;
    const auto replies = storeReplies->takeSnapshot (client->getReplyTime());

    for (int i = replies.size(); --i >= 0;)
    {
        const auto& reply = replies.getReference (i);

        if (! handleStoreReply (*client, reply))
            return;

        storeReplies->removeFor (reply);
        client->removeRepliesFor (reply);
    }
}

bool InternalPlugin::handleStoreReply (StoreClient& client, const StoreClient::Reply& reply)
{
    const auto& tree = reply.tree;

    if (reply.url.isLocalFile())
    {
        fileDownloadedPreset (juce::File (reply.text));
        handleApiResponse (reply);
        return true;
    }

    // The screens that sent a request show its error; here it only goes.
    if (tree.hasProperty ("error_message"))
        return true;

    const auto path = client.getServicePath (reply.url);

    if (path == "registration/get_user_info/")
    {
        if (tree.hasProperty ("email"))
            sharedData->mergeUserData (tree);
    }
    else if (path == "presets/get_pack/")
    {
        // The pack is the one the reply names, else the one the request asked for.
        const auto id = (int) tree.getProperty ("id", -1);
        auto name = tree["name"].toString();

        if (name.isEmpty())
            name = parameterOf (reply.url, "pack_name");

        if (name.isNotEmpty())
        {
            auto pack = packRecordOf (name);

            if (id == -1)
            {
                pack.setProperty ("id", -1, nullptr);
            }
            else
            {
                pack.copyPropertiesAndChildrenFrom (tree, nullptr);
                pack.setProperty ("name", name, nullptr);
            }
        }

        onApiReply (reply);
    }
    else if (path == "presets/get_preset/")
    {
        const auto preset = tree.getChild (0);

        // A record that cannot be filed yet holds the pass up until it expires.
        if (! preset.isValid() || preset["name"].toString().isEmpty() || ! preset.hasProperty ("id"))
            return false;

        updatePresetEntry (preset, true);
        onApiReply (reply);
    }
    else if (path == "clip/get_audio_info/")
    {
        if (isEmptyReply (tree))
            return false;

        if ((int) tree.getProperty ("id", -1) == getAssetId())
            applyAssetInfo (tree, false);

        onApiReply (reply);
    }
    else if (path == "presets/purchase/" || path == "clip/purchase/")
    {
        // The balance is kept as the service sent it, never rounded through a number here.
        if (tree.hasProperty ("balance"))
            sharedData->userData.setProperty ("balance", tree["balance"], nullptr);

        const auto assetId = getAssetId();

        if (assetId != -1 && tree.hasProperty ("clip_id") && (int) tree["clip_id"] == assetId)
            setAssetOwned (true);

        // Only the purchase of the loaded preset makes it owned.
        if (path == "presets/purchase/" && metaTree.hasProperty ("id")
            && parameterOf (reply.url, "preset_id") == metaTree["id"].toString())
            setPresetOwned (true);

        onApiReply (reply);
    }
    else if (path == "presets/update/" || path == "presets/upload_preset/")
    {
        if (const auto preset = tree.getChild (0); preset.isValid() && preset.hasProperty ("id"))
        {
            updatePresetEntry (preset, true);
            showNotification ("Preset Saved");
        }
    }

    return true;
}

//==============================================================================
juce::ValueTree InternalPlugin::packRecordOf (const juce::String& name)
{
    auto pack = packsTree.getChildWithProperty ("name", name);

    if (! pack.isValid())
    {
        pack = juce::ValueTree ("pack");
        pack.setProperty ("name", name, nullptr);
        packsTree.appendChild (pack, nullptr);
    }

    return pack;
}

juce::File InternalPlugin::getDownloadedPackFolder (const juce::String& pack) const
{
    // The pack comes from the downloaded file; the user's own pack is never a download's folder.
    const auto legal = ContentNames::toLegalSegment (pack);

    if (legal.isEmpty() || PresetFiles::isUsersOwnPack (legal) || ! PresetFiles::isAcceptableName (getName()))
        return {};

    return ContentNames::childInside (PresetFiles::getUserPresetsFolder(), { getName(), legal });
}

void InternalPlugin::fileDownloadedPreset (const juce::File& downloaded)
{
    // Only presets the client fetched into the user presets folder are ours to file.
    if (! downloaded.hasFileExtension ("fx;tmp") || ! downloaded.isAChildOf (PresetFiles::getUserPresetsFolder()))
        return;

    auto file = downloaded;
    const auto name = file.getFileNameWithoutExtension();

    // The name may be asked of the store again.
    presetDownloadEnded (name);

    juce::String pack;

    if (const auto xml = PresetFiles::parsePresetFile (file))
        pack = xml->getStringAttribute ("pack");

    if (pack.isNotEmpty())
    {
        if (const auto folder = getDownloadedPackFolder (pack); folder != juce::File())
        {
            const auto destination = folder.getChildFile (name + ".fx");

            if (file != destination && folder.createDirectory() && file.moveFileTo (destination))
                file = destination;
        }
    }

    if (name == getLoadedPresetName())
    {
        if (const auto presetFile = getFileForPreset (getName(), name); presetFile.existsAsFile())
        {
            deletePresetFile (presetFile);
            sendChangeMessage();
        }
    }
    else if (name == pendingDownloadName)
    {
        pendingDownloadName.clear();

        if (file.existsAsFile())
            loadPresetByName (name, true);
    }
}

//==============================================================================
void InternalPlugin::refreshAccount (bool asynchronous)
{
    const auto email = sharedData->getUserEmail();

    // The account's id is "id": once known, nothing is asked.
    if (email.isEmpty() || email == MySharedData::anonymousEmail || sharedData->getUserId() != -1)
        return;

    const auto reply = getWebClient().requestAccountData (email, ! asynchronous);

    if (asynchronous || ! reply.isValid() || ! reply.hasProperty ("email"))
        return;

    if (MessageThread::isCurrent())
    {
        sharedData->mergeUserData (reply);
        return;
    }

    juce::MessageManager::callAsync ([shared = sharedData, reply] { shared->mergeUserData (reply); });
}

//==============================================================================
void InternalPlugin::startContentRescan (int job)
{
    if (! sharedData->isDeveloperAccount() || ! juce::isPositiveAndBelow (job, 5))
        return;

    if (contentRescanner == nullptr)
        contentRescanner = ContentRescanner::make (*this);

    if (contentRescanner != nullptr)
        contentRescanner->startJob (job);
}
