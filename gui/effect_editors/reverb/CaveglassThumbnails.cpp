/*
 * Finds preset pictures by asset id through a web request, or by name in a folder. A lookup
 * answers from the remembered links or starts a request and returns at once. The reply is parsed
 * on the worker, queued under a lock and moved to the message thread, where the answer is stored
 * before onAnswer is called. The maps and sets stay with the message thread; the queue is what
 * both threads share.
 */
#include "gui/effect_editors/reverb/CaveglassThumbnails.h"

#include "framework/processor/AssetIds.h"
#include "framework/state/SupportFolders.h"

namespace
{
    constexpr const char* audioInfoPath = "clip/get_audio_info/";

    // Gives -1 without an "id" and 0 for text that is not a number; takeReply drops both.
    int idParameterOf (const juce::URL& url)
    {
        const auto names = url.getParameterNames();
        const auto i = names.indexOf ("id");
        return i >= 0 ? url.getParameterValues()[i].getIntValue() : -1;
    }

    /** The child of a folder for a legal name, or an empty File when it would not be inside. */
    juce::File childInside (const juce::File& folder, const juce::String& name)
    {
        if (name.isEmpty())
            return {};

        const auto child = folder.getChildFile (name);
        return child.isAChildOf (folder) ? child : juce::File();
    }
}

//==============================================================================
CaveglassThumbnails::CaveglassThumbnails()
{
    web.onResponse = [this] { takeReply(); };
}

CaveglassThumbnails::~CaveglassThumbnails()
{
    cancelPendingUpdate();
}

CaveglassThumbnails::Answer CaveglassThumbnails::lookUp (int assetId)
{
    // Not an asset id: answered as known without a link, so no request is made.
    if (assetId <= 0)
        return { true, {} };

    // An empty link counts as an answer too, so an asset without a picture is not asked for again.
    if (const auto found = answers.find (assetId); found != answers.end())
        return { true, found->second };

    // The insert fails while a request for this asset is running, so repeated lookups share one
    // request.
    if (waiting.insert (assetId).second)
    {
        requested.insert (assetId);
        web.getAudioInfo (assetId, false, false);
    }

    return {};
}

void CaveglassThumbnails::takeReply()
{
    // On the worker, right after the reply was cached: the newest reply of the endpoint is it.
    const auto reply = web.findResponse (juce::URL (API_Adaptor::getBaseAddress() + audioInfoPath));
    const auto id = idParameterOf (reply.url);

    if (id <= 0)
        return;

    {
        const juce::ScopedLock sl (arrivedLock);
        // A reply without the property gives an empty string, which is stored as "no link".
        arrived.emplace_back (id, reply.tree.getProperty ("thumb_link").toString().trim());
    }

    // Several triggers may merge into one update, so the replies wait in a list rather than in a
    // single slot.
    triggerAsyncUpdate();
}

void CaveglassThumbnails::handleAsyncUpdate()
{
    std::vector<std::pair<int, juce::String>> taken;

    {
        const juce::ScopedLock sl (arrivedLock);
        // Swapping empties the shared list and keeps the lock short; the callbacks then run
        // without it.
        taken.swap (arrived);
    }

    for (const auto& [id, link] : taken)
    {
        answers[id] = link;
        waiting.erase (id);
    }

    web.removeOldResponses();

    // A second pass, so a callback that calls lookUp finds every answer of this batch.
    for (const auto& answer : taken)
        if (onAnswer != nullptr)
            onAnswer (answer.first);
}

//==============================================================================
juce::File CaveglassThumbnails::getDownloadFolder()
{
    return supportFolder (SupportArea::content).getChildFile ("Downloads");
}

juce::File CaveglassThumbnails::getCacheFolder()
{
    return getDownloadFolder().getChildFile ("API").getChildFile ("Media").getChildFile ("30").getChildFile ("Caveglass");
}

juce::String CaveglassThumbnails::legalFileName (const juce::String& name)
{
    // Decoded first, so an escaped separator or dot is judged as what it stands for.
    auto legal = juce::File::createLegalFileName (juce::URL::removeEscapeChars (name))
                     .removeCharacters ("/\\").trim();

    // Just the whole name is refused; dots inside a longer name stay.
    if (legal == "." || legal == "..")
        return {};

    return legal;
}

juce::File CaveglassThumbnails::localFileForLink (const juce::String& link)
{
    if (link.isEmpty())
        return {};

    // The link's last segment, decoded before it is cut, so "%2F" cannot hide a folder.
    const auto path = juce::URL::removeEscapeChars (juce::URL (link).getSubPath (false));
    // legalFileName decodes once more: "a%252Fb" is "a%2Fb" here, becomes "a/b" there and ends as
    // "ab".
    return childInside (getDownloadFolder(), legalFileName (path.fromLastOccurrenceOf ("/", false, false)));
}

juce::File CaveglassThumbnails::cachedPictureFor (const juce::String& presetName)
{
    // "Large Hall" is looked for as "LargeHall.png" first.
    const auto base = legalFileName (presetName).removeCharacters (" ");

    if (base.isEmpty())
        return {};

    // Both cases of "jpg" are tried, since a file system may tell them apart.
    for (const auto* extension : { ".png", ".jpeg", ".jpg", ".JPG" })
    {
        const auto file = childInside (getCacheFolder(), base + extension);

        if (file.existsAsFile())
            return file;
    }

    return {};
}

int CaveglassThumbnails::assetIdOf (const juce::ValueTree& presetMeta)
{
    return AssetIds::idOf (presetMeta);
}
