/*
 * Builds the form fields for store searches, pack and preset records, purchases and file
 * transfers, then either queues the request with addRequest or posts it on the calling thread.
 * Several of the waiting calls also put their reply among the stored responses with storeResponse.
 * Searches share currentSearch under searchLock, which is how requestNextPage goes on from the
 * last query. Requested downloads, clips and uploads are noted under recordLock. Purchases need an
 * account id, and a link found in a record is followed only when it belongs to the service itself.
 */
#include "online/API_Adaptor.h"

#include "framework/state/ContentNames.h"
#include "framework/state/Notifications.h"
#include "framework/state/PresetFiles.h"
#include "online/JsonToJuceReader.h"

#include <cmath>

// The store and content requests of the web client: searches, records, purchases, downloads and
// uploads.

namespace
{
    juce::String productFolderName (const juce::String& product)
    {
        // Only a leading "TW " is cut: "TW Synth" gives "Synth", while "TWSynth" stays whole.
        return product.startsWith ("TW ") ? product.substring (3) : product;
    }

    void setIf (juce::StringPairArray& fields, bool condition, const char* name, const juce::String& value)
    {
        if (condition)
            fields.set (name, value);
    }

    void setArtist (juce::StringPairArray& fields, const API_Adaptor::SearchQuery& q)
    {
        // Id and name share one field, so only one can be sent; the id wins, and -1 stands for no
        // id.
        if (q.artistId != -1)
            fields.set ("artist", juce::String (q.artistId));
        else if (q.artistName.isNotEmpty())
            fields.set ("artist", q.artistName);
    }

    juce::String linkOf (const juce::ValueTree& record)
    {
        // A property the record lacks reads as empty text, so a record with only a preview gives
        // the preview link and one with neither gives an empty string.
        const auto download = record["download_link"].toString();
        return download.isNotEmpty() ? download : record["preview_link"].toString();
    }

    /** A balance as the service sends it: a number, or the text of one ("12.30"), never below
        zero; anything else (null, empty, words, a truth value) is no balance.
    */
    bool isBalance (const juce::var& balance)
    {
        if (balance.isInt() || balance.isInt64())
            return (juce::int64) balance >= 0;

        if (balance.isDouble())
            return std::isfinite ((double) balance) && (double) balance >= 0.0;

        // A bool var is none of int, int64, double or string, so true and false end here.
        if (! balance.isString())
            return false;

        const auto text = balance.toString();
        const auto whole = text.upToFirstOccurrenceOf (".", false, false);
        const auto cents = text.fromFirstOccurrenceOf (".", false, false);

        // Digits with at most one point: "12" and "12.30" pass, while "12." has no cents, ".50" no
        // whole part, and "1.2.3" leaves "2.3" as cents, whose point is refused.
        return text.length() <= 24 && whole.isNotEmpty() && whole.containsOnly ("0123456789")
            && (! text.containsChar ('.') || (cents.isNotEmpty() && cents.containsOnly ("0123456789")));
    }
}

//==============================================================================
void API_Adaptor::addEmailIfKnown (juce::StringPairArray& fields, const char* name) const
{
    if (const auto email = accountEmail(); email.isNotEmpty())
        fields.set (name, email);
}

bool API_Adaptor::isServiceLink (const juce::String& link)
{
    const auto base = getBaseAddress();
    // Links come out of store replies, so they are followed only to the base address's own origin;
    // with no base, no link passes.
    return base.isNotEmpty() && WebTransport::isSameOrigin (link, base);
}

void API_Adaptor::addEmailIfSignedIn (juce::StringPairArray& fields) const
{
    // The placeholder that sendCrashLog puts in for a missing email counts as not signed in.
    if (const auto email = accountEmail(); email.isNotEmpty() && email != placeholderEmail)
        fields.set ("user_email", email);
}

void API_Adaptor::setCurrentSearch (const SearchQuery& query)
{
    const juce::ScopedLock sl (searchLock);
    currentSearch = query;
}

API_Adaptor::SearchQuery API_Adaptor::getCurrentSearch() const
{
    const juce::ScopedLock sl (searchLock);
    return currentSearch;
}

//==============================================================================
void API_Adaptor::search (const SearchQuery& query, bool clearFirst)
{
    if (clearFirst)
        clearAll();

    // Recorded even for a kind that sends nothing, so getCurrentSearch still gives the last query.
    setCurrentSearch (query);

    switch (query.kind)
    {
        case 0:  searchAudio (query); searchClipPacks (query); break;
        case 1:  searchClipPacks (query); break;
        case 2:  getPresets (query); searchPresetPacks (query); break;
        case 3:  searchPresetPacks (query); break;
        default: break;
    }
}

void API_Adaptor::requestNextPage()
{
    SearchQuery next;
    {
        const juce::ScopedLock sl (searchLock);

        if (currentSearch.page >= currentSearch.numPages)
            return;

        // Check, step and copy happen under one lock, so two calls at once cannot ask for the same
        // page: at page 2 of 3 the first asks for page 3 and the second returns. The lock is
        // released before search() builds the requests.
        ++currentSearch.page;
        next = currentSearch;
    }

    // false keeps the replies of earlier pages instead of dropping them through clearAll.
    search (next, false);
}

void API_Adaptor::searchAudio (const SearchQuery& q)
{
    setCurrentSearch (q);

    juce::StringPairArray f;
    f.set ("search", q.text);

    // The id decides when both are set; the name is only sent without one.
    if (q.packId != -1)
        f.set ("pack_id", juce::String (q.packId));
    else
        setIf (f, q.packName.isNotEmpty(), "pack_name", q.packName);

    setIf (f, q.numPages > 0, "page", juce::String (q.page));
    // Limits below these floors count as unset and are left out: a bpmLow of 0 or 79 sends no
    // field, 80 does.
    setIf (f, q.bpmLow >= 80.0f, "bpm_low", juce::String (q.bpmLow));
    setIf (f, q.bpmHigh >= 85.0f, "bpm_high", juce::String (q.bpmHigh));
    setArtist (f, q);
    setIf (f, q.type.isNotEmpty(), "type", q.type);
    setIf (f, q.genre.isNotEmpty(), "genre", q.genre);
    addEmailIfKnown (f, "email");
    addRequest (endpointWith ("audioclip/search_audio/", f), formPost, {});
}

void API_Adaptor::searchClipPacks (const SearchQuery& q)
{
    setCurrentSearch (q);

    juce::StringPairArray f;
    f.set ("search", q.text);
    f.set ("searchPlatform", q.platform);
    setIf (f, q.numPages > 0, "page", juce::String (q.page));
    // Here any limit other than 0 is sent, so a bpmLow of 70 goes out with the pack search
    // although searchAudio drops it.
    setIf (f, q.bpmLow != 0.0f, "bpm_low", juce::String (q.bpmLow));
    setIf (f, q.bpmHigh != 0.0f, "bpm_high", juce::String (q.bpmHigh));
    setArtist (f, q);
    setIf (f, q.type.isNotEmpty(), "type", q.type);
    setIf (f, q.genre.isNotEmpty(), "genre", q.genre);
    addEmailIfKnown (f, "email");
    addRequest (endpointWith ("clip/search_packs/", f), formPost, {});
}

void API_Adaptor::getPresets (const SearchQuery& q)
{
    setCurrentSearch (q);

    juce::StringPairArray f;
    f.set ("product_name", q.platform);
    f.set ("user_email", accountEmail());
    f.set ("page", juce::String (q.page));
    setIf (f, q.packId != -1, "pack_id", juce::String (q.packId));
    setIf (f, q.text.isNotEmpty(), "search", q.text);
    setIf (f, q.ownedOnly, "owned_only", "1");
    addRequest (endpointWith ("presets/get_presets/", f), formPost, {});
}

void API_Adaptor::searchPresetPacks (const SearchQuery& q)
{
    setCurrentSearch (q);

    juce::StringPairArray f;
    f.set ("search", q.text);
    f.set ("product_name", q.platform);
    f.set ("page", juce::String (q.page));
    addEmailIfKnown (f, "email");
    addRequest (endpointWith ("presets/search_packs/", f), formPost, {});
}

void API_Adaptor::searchAudioInPack (int packId, int page)
{
    {
        // Only these fields change: type, genre, artist and tempo limits of the last search stay
        // in currentSearch, though this request does not send them.
        const juce::ScopedLock sl (searchLock);
        currentSearch.packId = packId;
        currentSearch.page = 0;
        currentSearch.numPages = 1;
        currentSearch.kind = 0;
        currentSearch.text = {};
    }

    juce::StringPairArray f;
    f.set ("pack", juce::String (packId));
    f.set ("search", {});
    f.set ("searchPlatform", "Morvel");
    f.set ("page", juce::String (page));
    addEmailIfKnown (f, "email");
    addRequest (endpointWith ("audioclip/search_audio/", f), formPost, {});
}

void API_Adaptor::getPresetsInPack (int packId)
{
    {
        // Kind 2 makes a later requestNextPage() go through getPresets with this pack id.
        const juce::ScopedLock sl (searchLock);
        currentSearch.packId = packId;
        currentSearch.page = 0;
        currentSearch.numPages = 1;
        currentSearch.kind = 2;
        currentSearch.text = {};
    }

    juce::StringPairArray f;
    f.set ("pack_id", juce::String (packId));
    f.set ("search", {});
    f.set ("page", "1");
    addEmailIfKnown (f, "user_email");
    addRequest (endpointWith ("presets/get_presets/", f), formPost, {});
}

//==============================================================================
void API_Adaptor::getClipPackInfo (int packId)
{
    juce::StringPairArray f;
    f.set ("id", juce::String (packId));
    addRequest (endpointWith ("clip/get_pack_info/", f), formPost, {});
}

void API_Adaptor::getClipPackInfoByName (const juce::String& name)
{
    juce::StringPairArray f;
    f.set ("name", name);
    addRequest (endpointWith ("clip/get_pack_info/", f), formPost, {});
}

void API_Adaptor::getPresetPackById (int packId)
{
    juce::StringPairArray f;
    f.set ("id", juce::String (packId));
    addRequest (endpointWith ("presets/get_pack/", f), formPost, {});
}

void API_Adaptor::getPresetPack (const juce::String& productName, const juce::String& packName)
{
    juce::StringPairArray f;
    f.set ("product_name", productName);
    f.set ("pack_name", packName);
    addRequest (endpointWith ("presets/get_pack/", f), formPost, {});
}

API_Adaptor::Response API_Adaptor::getPresetById (int presetId, bool synchronous)
{
    juce::StringPairArray f;
    f.set ("preset_id", juce::String (presetId));

    addEmailIfSignedIn (f);

    return sendRequest (endpointWith ("presets/get_preset/", f), synchronous);
}

API_Adaptor::Response API_Adaptor::getPresetByName (const juce::String& productName, const juce::String& presetName, bool synchronous)
{
    juce::StringPairArray f;
    f.set ("preset_name", presetName);
    f.set ("product_name", productName);

    addEmailIfSignedIn (f);

    return sendRequest (endpointWith ("presets/get_preset/", f), synchronous);
}

void API_Adaptor::getAudioInfo (int clipId, bool synchronous, bool owned)
{
    // Ids of 0 and below are dropped, with no request sent and no response stored.
    if (clipId <= 0)
        return;

    juce::StringPairArray f;
    f.set ("id", juce::String (clipId));
    setIf (f, owned, "owned", "1");
    addEmailIfKnown (f, "email");
    const auto url = endpointWith ("clip/get_audio_info/", f);

    // The method returns nothing either way: a waiting caller finds the reply among the stored
    // responses afterwards.
    if (synchronous)
        storeResponse (url, post (url, {}, 3000, maxStoreReplyBytes).text);
    else
        addRequest (url, formPost, {});
}

juce::ValueTree API_Adaptor::getAudioInfoByFilename (const juce::String& fileName, bool synchronous, const juce::String& pack)
{
    if (fileName.isEmpty())
        return {};

    juce::StringPairArray f;
    setIf (f, pack.isNotEmpty(), "pack", pack);
    // hasAccountEmail() asks whether the account has the property at all, so the field may go out
    // empty, which addEmailIfKnown would not do.
    setIf (f, hasAccountEmail(), "email", accountEmail());
    // Other characters are removed, not replaced: "Kick #1.wav" is looked up as "Kick 1.wav".
    f.set ("filename", fileName.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_:/=+- ."));
    const auto url = endpointWith ("clip/get_audio_info/", f);

    if (! synchronous)
    {
        addRequest (url, formPost, {});
        return {};
    }

    return sendRequest (url, true, 3000).tree;
}

//==============================================================================
int API_Adaptor::signedInUserId() const
{
    const auto userId = accountId();

    // Tells the user here, so callers only have to return on -1.
    if (userId == -1)
        showNotification ("Not Logged In!");

    return userId;
}

bool API_Adaptor::purchase (const juce::String& path, const char* idField, int id, bool alreadyOwnedIsBought)
{
    const auto userId = signedInUserId();

    if (userId == -1)
        return false;

    juce::StringPairArray f;
    f.set ("user_id", juce::String (userId));
    f.set (idField, juce::String (id));
    const auto url = endpointWith (path, f);
    // Waits for the reply on the calling thread, with a timeout of 20000 ms, because the result is
    // the return value.
    const auto reply = post (url, {}, 20000, maxPurchaseReplyBytes);
    storeResponse (url, reply.text);

    juce::ValueTree tree ("tree");
    JsonToJuceReader reader;
    reader.parse (reply.text, tree, &stopping);

    // A valid balance is the one sign of a completed purchase and is looked at first: "12.30"
    // completes it, while a missing or negative one goes on to the error checks.
    if (isBalance (tree["balance"]))
    {
        // Kept as the service sent it: money is not rounded through a float here.
        keepBalance (tree["balance"]);

        showNotification ("Purchase Complete!");
        sendChangeMessage();
        return true;
    }

    if (tree.hasProperty ("error_message"))
    {
        const auto error = tree["error_message"].toString();

        // Only purchasePreset passes true here: an owned preset is as good as bought and no
        // message is shown, whereas purchasePack shows the error and returns false.
        if (alreadyOwnedIsBought && error == "Already Owned")
            return true;

        showNotification (error);
        return false;
    }

    showNotification ("Purchase Failed!");
    return false;
}

void API_Adaptor::purchaseClip (int clipId)
{
    // Checked before the account, so a call without a clip shows no "Not Logged In!" message.
    if (clipId == -1)
        return;

    const auto userId = signedInUserId();

    if (userId == -1)
        return;

    juce::StringPairArray f;
    f.set ("user_id", juce::String (userId));
    f.set ("clip_id", juce::String (clipId));
    addRequest (endpointWith ("clip/purchase/", f), formPost, {});
}

bool API_Adaptor::purchasePack (int packId)        { return purchase ("presets/purchase_pack/", "pack_id", packId, false); }
bool API_Adaptor::purchasePreset (int presetId)    { return purchase ("presets/purchase/", "preset_id", presetId, true); }

//==============================================================================
juce::File API_Adaptor::getPresetDownloadTarget (const juce::String& name, const juce::String& product,
                                                 const juce::String& pack)
{
    // The pack comes from a store record: made one folder name. The preset's name must stay as
    // it is (lookups find the file by it), so a name that is no legal file name is refused.
    const auto proper = toProperName (name);
    const auto productName = productFolderName (product);
    // Any spelling of the user's own pack is that one folder, whose files no download replaces.
    auto packFolder = ContentNames::toLegalSegment (pack);

    if (PresetFiles::isUsersOwnPack (packFolder))
        packFolder = "User";

    // An empty File is the refusal; downloadPreset checks for it before queueing.
    if (! PresetFiles::isAcceptableName (proper) || ! PresetFiles::isAcceptableName (productName) || packFolder.isEmpty())
        return {};

    // If the names pass unchanged, preset "Warm" of product "TW Synth" in pack "Keys" lands in
    // Synth/Keys/Warm.fx below the user presets folder.
    return ContentNames::childInside (PresetFiles::getUserPresetsFolder(), { productName, packFolder, proper + ".fx" });
}

void API_Adaptor::downloadPreset (const juce::String& name, const juce::String& product, const juce::String& pack)
{
    const auto proper = toProperName (name);
    const auto productName = productFolderName (product);

    {
        // Noted before the target is checked, so a refused name is listed as well. The pack is
        // kept as the caller spelled it, not as the folder name.
        const juce::ScopedLock sl (recordLock);
        requestedDownloads.add (productName + "/" + pack + "/" + proper);
    }

    const auto target = getPresetDownloadTarget (name, product, pack);

    if (target == juce::File() || getBaseAddress().isEmpty())
        return;

    const auto url = juce::URL (getBaseAddress() + "presets/download_preset/")
                         .withParameter ("preset_name", proper)
                         .withParameter ("product_name", productName);
    queueDownload (url, target.getFullPathName());
}

void API_Adaptor::downloadLinkOf (const juce::ValueTree& record, bool intoLinkPath)
{
    const auto link = linkOf (record);

    if (link.isEmpty() || ! isServiceLink (link))
        return;

    if (! intoLinkPath)
    {
        downloadFile (juce::URL (link));
        return;
    }

    // The link's path, its first segment standing where a host would: the clip lands in
    // Downloads / (the rest of the path).
    const auto path = juce::URL::removeEscapeChars (juce::URL (link).getSubPath (false));
    // Escapes are already decoded and the query left off, so a path of media/Keys/loop%201.wav
    // ends at Keys/loop 1.wav in Downloads; "media" takes the host's place and drops out.
    const auto target = getLocalFileForUrl (juce::URL ("https://" + path), false);

    if (target.isNotEmpty())
        queueDownload (juce::URL (link), target);
}

void API_Adaptor::downloadClip (int clipId, const juce::String& pack, bool owned)
{
    if (clipId == -1)
        return;

    juce::StringPairArray f;
    f.set ("id", juce::String (clipId));
    setIf (f, hasAccountEmail(), "email", accountEmail());
    setIf (f, pack.isNotEmpty(), "pack", pack);
    setIf (f, owned, "owned", "1");
    // Two steps: wait for the clip's record, then follow the link in it. A record without links,
    // as after a failed request, makes downloadLinkOf simply return.
    downloadLinkOf (postForTree ("clip/get_audio_info/", f, {}, 10000, "resp", nullptr, maxStoreReplyBytes), false);
}

void API_Adaptor::downloadClipFile (const juce::String& file, const juce::String& pack)
{
    if (file.isEmpty())
        return;

    {
        const juce::ScopedLock sl (recordLock);
        // Noted before the base address is checked and once per call, so repeated requests appear
        // repeatedly.
        requestedClips.add (pack + "/" + file);
    }

    if (getBaseAddress().isEmpty())
        return;

    juce::StringPairArray f;
    setIf (f, pack.isNotEmpty(), "pack", pack);
    f.set ("file", file);
    addEmailIfKnown (f, "email");
    downloadLinkOf (postForTree ("clip/get_audio_info/", f, {}, 20000, "resp", nullptr, maxStoreReplyBytes), true);
}

juce::ValueTree API_Adaptor::uploadAudio (const juce::File& file, const juce::String& pack, bool synchronous)
{
    // Missing and oversized files are turned away before they are recorded as requested.
    if (! file.existsAsFile() || file.getSize() > maxUploadBytes)
        return {};

    {
        const juce::ScopedLock sl (recordLock);
        requestedUploads.add (pack + "/" + file.getFullPathName());
    }

    // accountId(), not signedInUserId(): without an account the upload ends quietly, though it is
    // already listed.
    const auto userId = accountId();

    if (userId == -1)
        return {};

    juce::StringPairArray f;
    f.set ("user_id", juce::String (userId));
    f.set ("title", toProperName (file.getFileNameWithoutExtension()));
    setIf (f, pack.isNotEmpty(), "pack", pack);
    const auto url = endpointWith ("clip/upload_audio/", f);
    const juce::Array<WebTransport::FilePart> parts { { "audio_file", file, "audio/wav" } };

    if (! synchronous)
    {
        addRequest (url, upload, {}, parts);
        return {};
    }

    const auto reply = post (url, parts, 40000, maxStoreReplyBytes);
    // Made apart from the stored response, so the caller's tree is not the one other threads reach
    // through responses.
    auto own = makeResponse (url, reply.text);
    storeResponse (url, reply.text);
    return own.tree;
}

void API_Adaptor::setAudioThumbnail (int clipId, const juce::File& image, bool synchronous)
{
    if (! image.existsAsFile() || image.getSize() > maxThumbnailBytes)
        return;

    juce::StringPairArray f;
    f.set ("id", juce::String (clipId));
    const auto url = endpointWith ("clip/set_audio_thumbnail/", f);
    const juce::Array<WebTransport::FilePart> parts { { "thumb_file", image, "image/png" } };

    // A waiting caller learns nothing of the outcome: the reply is dropped here.
    if (synchronous)
        post (url, parts, 20000, maxStoreReplyBytes);
    else
        addRequest (url, upload, {}, parts);
}

API_Adaptor::Response API_Adaptor::uploadPreset (const juce::ValueTree& preset, const juce::String& presetFilePath, bool synchronous)
{
    juce::StringPairArray f;

    for (int i = 0; i < preset.getNumProperties(); ++i)
    {
        const auto name = preset.getPropertyName (i).toString();
        const auto text = preset[preset.getPropertyName (i)].toString();

        // Empty values are skipped, and "state" and "owned", in upper or lower case, are never
        // sent as fields.
        if (name.isNotEmpty() && text.isNotEmpty() && ! name.equalsIgnoreCase ("state") && ! name.equalsIgnoreCase ("owned"))
            f.set (name, text);
    }

    // The asset is a child tree, so the loop over properties misses it; an id of -1 means there is
    // none to name.
    if (const auto asset = preset.getChildWithName ("asset"); asset.isValid() && (int) asset.getProperty ("id", -1) != -1)
        f.set ("asset_id", juce::String ((int) asset.getProperty ("id", -1)));

    // Set after the loop, so the account's email replaces a user_email property of the preset.
    f.set ("user_email", accountEmail());
    const auto url = endpointWith ("presets/upload_preset/", f);
    const juce::Array<WebTransport::FilePart> parts { { "preset_file", juce::File (presetFilePath), "txt" } };

    if (! synchronous)
    {
        addRequest (url, upload, {}, parts);
        return {};
    }

    const auto reply = post (url, parts, syncTimeoutMs, maxStoreReplyBytes);
    auto own = makeResponse (url, reply.text);
    storeResponse (url, reply.text);
    // Sent after the reply is stored, so listeners that look it up can find it.
    sendChangeMessage();
    return own;
}

//==============================================================================
juce::StringArray API_Adaptor::getRequestedDownloads() const
{
    // Returns a copy made under the lock, which the caller can walk while downloads go on being
    // added.
    const juce::ScopedLock sl (recordLock);
    return requestedDownloads;
}

juce::StringArray API_Adaptor::getRequestedClipDownloads() const
{
    const juce::ScopedLock sl (recordLock);
    return requestedClips;
}

juce::StringArray API_Adaptor::getRequestedUploads() const
{
    const juce::ScopedLock sl (recordLock);
    return requestedUploads;
}
