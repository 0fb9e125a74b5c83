/*
 * Fetches preset and clip records and asset files through the adaptor's own web calls. The
 * requests that take an id, and the one by preset name, turn away unusable arguments before
 * anything is sent. A record comes back as a tree only from a synchronous call; a queued call
 * returns an invalid tree, so its caller must not read that as a failure.
 */
#include "online/API_Adaptor.h"

// The web client's answers to a processor's store-asset requests (StoreClient).

namespace
{
    /** The tree of a synchronous request's own reply; an invalid tree for a queued one or when
        no reply came.
    */
    juce::ValueTree ownReplyTree (const API_Adaptor::Response& reply, bool synchronous)
    {
        if (! synchronous || reply.text.isEmpty())
            return {};

        return reply.tree;
    }
}

juce::ValueTree API_Adaptor::requestPresetRecord (int presetId, bool synchronous)
{
    // Preset id 0 is a valid request, whereas requestClipRecord refuses 0 as well as negative ids.
    if (presetId < 0)
        return {};

    return ownReplyTree (getPresetById (presetId, synchronous), synchronous);
}

juce::ValueTree API_Adaptor::requestPresetRecordByName (const juce::String& product, const juce::String& name, bool synchronous)
{
    if (name.isEmpty())
        return {};

    return ownReplyTree (getPresetByName (product, name, synchronous), synchronous);
}

juce::ValueTree API_Adaptor::requestClipRecord (int clipId, bool synchronous, bool owned)
{
    if (clipId <= 0)
        return {};

    juce::StringPairArray f;
    f.set ("id", juce::String (clipId));

    // The field is left out when not asked for, never sent as "0".
    if (owned)
        f.set ("owned", "1");

    addEmailIfKnown (f, "email");
    return ownReplyTree (sendRequest (endpointWith ("clip/get_audio_info/", f), synchronous), synchronous);
}

juce::ValueTree API_Adaptor::requestClipRecordByFileName (const juce::String& fileName, const juce::String& pack, bool synchronous)
{
    const auto tree = getAudioInfoByFilename (fileName, synchronous, pack);
    return synchronous ? tree : juce::ValueTree();
}

void API_Adaptor::downloadAssetFile (const juce::URL& link)
{
    // The query is part of the text that is checked. A link that does not pass is dropped without
    // any sign to the caller.
    if (isServiceLink (link.toString (true)))
        downloadFile (link);
}

juce::File API_Adaptor::getLocalFileForLink (const juce::URL& link) const
{
    const auto path = getLocalFileForUrl (link, false);
    return path.isNotEmpty() ? juce::File (path) : juce::File();
}
