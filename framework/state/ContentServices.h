#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

/** What a processor asks of the web service: the store requests behind preset and clip
    downloads and audio uploads. The web client implements it.

    Threads: any; an implementation guards its own records.
*/
class StoreClient
{
public:
    virtual ~StoreClient() = default;

    /** True while a download targets that file; with an empty path, whether any download runs. */
    virtual bool isDownloading (const juce::String& fullPath) const = 0;

    /** Asks for a preset file of a product's pack. Returns at once. */
    virtual void downloadPreset (const juce::String& name, const juce::String& product, const juce::String& pack) = 0;

    /** Asks for an audio clip of a store pack (by its file name). Returns at once. */
    virtual void downloadClipFile (const juce::String& file, const juce::String& pack) = 0;

    /** Offers an audio file as a clip of a store pack; the store's reply tree, invalid when the
        file cannot be offered or no reply came.
    */
    virtual juce::ValueTree uploadAudio (const juce::File& file, const juce::String& pack, bool synchronous) = 0;

    /** Reports that a product at a version is in use (the usage session); only the first call
        in a process sends anything. Returns at once. A client that asks nothing ignores it.
    */
    virtual void startSession (const juce::String& productName, float version)    { juce::ignoreUnused (productName, version); }

    //==============================================================================
    // Store assets: the records of presets and clips and the asset files. A synchronous request
    // returns its own reply's tree (invalid when none came); a queued one returns an invalid tree
    // at once and its reply arrives in the client's cache. A client that asks nothing answers
    // nothing.

    virtual juce::ValueTree requestPresetRecord (int presetId, bool synchronous)
        { juce::ignoreUnused (presetId, synchronous); return {}; }

    virtual juce::ValueTree requestPresetRecordByName (const juce::String& product, const juce::String& name, bool synchronous)
        { juce::ignoreUnused (product, name, synchronous); return {}; }

    virtual juce::ValueTree requestClipRecord (int clipId, bool synchronous, bool owned)
        { juce::ignoreUnused (clipId, synchronous, owned); return {}; }

    virtual juce::ValueTree requestClipRecordByFileName (const juce::String& fileName, const juce::String& pack, bool synchronous)
        { juce::ignoreUnused (fileName, pack, synchronous); return {}; }

    /** Downloads an asset link into its local file (nothing when one to that file runs). */
    virtual void downloadAssetFile (const juce::URL& link)       { juce::ignoreUnused (link); }

    /** The local file of an asset link; an empty File for a link that has none. */
    virtual juce::File getLocalFileForLink (const juce::URL& link) const   { juce::ignoreUnused (link); return {}; }

    //==============================================================================
    // Replies to the processor: the client tells its owner of every reply it keeps and every
    // finished download; the owner handles them on its own thread. A client that asks nothing
    // tells nothing.

    /** One kept reply: the request's address, the reply's text (for a finished download the
        local file's full path, with the file's own address as the request's), the reply read
        as a tree (typed "response"; empty when the text is not JSON) and when it was kept
        (getReplyTime's clock).
    */
    struct Reply
    {
        juce::URL url;
        juce::String text;
        juce::ValueTree tree { "response" };
        juce::uint32 timeStamp = 0;
    };

    /** Called with every kept reply, on the thread that kept it. Replaces the one before; an
        empty function removes it.
    */
    virtual void setReplyCallback (std::function<void (const Reply&)> callback)  { juce::ignoreUnused (callback); }

    /** Removes the kept replies of the same address and parameters as the given one. */
    virtual void removeRepliesFor (const Reply& reply)                          { juce::ignoreUnused (reply); }

    /** The millisecond clock replies are stamped with. */
    virtual juce::uint32 getReplyTime() const                                   { return juce::Time::getMillisecondCounter(); }

    /** The service's path of a request address ("presets/get_pack/"); empty for an address
        that is not the service's.
    */
    virtual juce::String getServicePath (const juce::URL& url) const            { juce::ignoreUnused (url); return {}; }

    /** Asks for an account's data by its e-mail. Synchronously: the reply's own account tree
        (invalid when none came); queued: an invalid tree at once, the reply told later.
    */
    virtual juce::ValueTree requestAccountData (const juce::String& email, bool synchronous)
        { juce::ignoreUnused (email, synchronous); return {}; }
};

//==============================================================================
/** What a processor asks of the content library: the preset entries of its product, pack
    records and the preset folders on disk. The content library implements it.

    Threads: the trees are guarded by getLock(); the folder queries only read the file system.
*/
class ContentLibrary
{
public:
    virtual ~ContentLibrary() = default;

    /** Guards the library trees. */
    virtual juce::CriticalSection& getLock() noexcept = 0;

    /** The library's preset tree of a product, shared, not copied. */
    virtual juce::ValueTree getProductPresets (const juce::String& product) = 0;

    /** The library's entry for a preset of a product; invalid when there is none. */
    virtual juce::ValueTree getPreset (const juce::String& product, const juce::String& presetName) = 0;

    /** The record of a pack of a product, created when missing. */
    virtual juce::ValueTree getPack (const juce::String& product, const juce::String& pack) = 0;

    /** Sorted, duplicate-free names of the pack folders of a product in both preset folders. */
    virtual juce::StringArray findPackFolderNames (const juce::String& product) const = 0;

    /** Sorted, duplicate-free names (without ".fx") of the presets of one pack in both folders. */
    virtual juce::StringArray findPresetNames (const juce::String& product, const juce::String& pack) const = 0;

    /** The type of a preset's entry in a product's preset tree. */
    virtual juce::Identifier entryTypeFor (const juce::String& presetName) const = 0;

    //==============================================================================
    // Preset lists and store assets.

    /** True once the library's trees have been read (the preset searcher waits for it). */
    virtual bool isLoaded() const noexcept                        { return true; }

    // Clip records in the library ("Samples").

    /** The store clip of an id; invalid for -1 or when the store has none. */
    virtual juce::ValueTree getClip (int clipId)                  { juce::ignoreUnused (clipId); return {}; }
    virtual bool isClipOwned (int clipId)                         { juce::ignoreUnused (clipId); return false; }

    /** Files a store clip record (by its "id"). */
    virtual void updateSample (const juce::ValueTree& record)     { juce::ignoreUnused (record); }
};

//==============================================================================
/** The web client and the content library that the program installs into the framework when it
    starts. The framework builds and runs without them: a processor then has a store client that
    asks nothing and answers nothing, and the shared state has no library.

    Threads: install before the first processor or shared state is created; the makers are then
    only read.
*/
namespace ContentServices
{
    using StoreClientMaker = std::function<std::shared_ptr<StoreClient>()>;
    using LibraryMaker = std::function<std::unique_ptr<ContentLibrary>()>;

    void install (StoreClientMaker makeStoreClient, LibraryMaker makeLibrary);

    /** A new store client for a processor: the installed one's, or one that does nothing. */
    std::shared_ptr<StoreClient> makeStoreClient();

    /** The process's content library: the installed one's, or null. */
    std::unique_ptr<ContentLibrary> makeLibrary();
}
