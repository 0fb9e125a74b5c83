#pragma once

#include "online/API_Adaptor.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

/** Where the picture of each space of the convolution reverb is.

    A space that is a store asset has its picture link in the asset's audio information: the
    lookup asks the web service for it once per asset (queued on its own web client, never
    waiting on the caller's thread) and remembers the answer, also "no link", for as long as it
    lives. Spaces without a link have their pictures in a cache folder, by preset name.

    File names that come from a link or a preset name are decoded, made legal file names and
    checked to stay inside the download folder, so neither the service nor a preset can name a
    file elsewhere.

    Threads: lookUp, onAnswer and the destructor on the message thread; the web client's worker
    hands its replies over under a lock and an asynchronous update brings them to the message
    thread.
*/
class CaveglassThumbnails : private juce::AsyncUpdater
{
public:
    CaveglassThumbnails();
    ~CaveglassThumbnails() override;

    /** What is known of an asset's picture link (an empty link: the asset has none). */
    struct Answer
    {
        bool known = false;
        juce::String link;
    };

    /** The answer for an asset; unknown ones are asked for (once while a request runs). */
    Answer lookUp (int assetId);

    /** Told on the message thread when an asset's answer arrives. */
    std::function<void (int assetId)> onAnswer;

    /** The number of assets asked of the service so far. */
    int getNumRequested() const noexcept                    { return (int) requested.size(); }

    API_Adaptor& getWebClient() noexcept                    { return web; }

    //==============================================================================
    /** The user's download folder, where downloaded pictures are kept. */
    static juce::File getDownloadFolder();

    /** The folder of the pictures of spaces without a link. */
    static juce::File getCacheFolder();

    /** The local file of a picture link: the download folder + the link's file name, decoded and
        made legal; an empty File when nothing usable is left.
    */
    static juce::File localFileForLink (const juce::String& link);

    /** The cached picture of a preset: its name without spaces, made legal, in the cache folder,
        with the first of ".png", ".jpeg", ".jpg", ".JPG" that exists; an empty File when none.
    */
    static juce::File cachedPictureFor (const juce::String& presetName);

    /** A name decoded, stripped of separators and other illegal characters, without "." or ".."
        as the whole name; empty when nothing is left.
    */
    static juce::String legalFileName (const juce::String& name);

    /** The asset id a loaded preset's metadata names: its "asset" child's "id", else its own
        "asset_id", else its "asset_clip"; -1 when none.
    */
    static int assetIdOf (const juce::ValueTree& presetMeta);

private:
    void handleAsyncUpdate() override;
    void takeReply();

    std::map<int, juce::String> answers;
    std::set<int> requested, waiting;

    juce::CriticalSection arrivedLock;
    std::vector<std::pair<int, juce::String>> arrived;

    API_Adaptor web;   // last: its worker stops before the members it hands replies to go

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaveglassThumbnails)
};
