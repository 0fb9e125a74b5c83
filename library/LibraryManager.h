#pragma once

#include "framework/state/ContentServices.h"
#include "framework/state/PackInstaller.h"
#include "library/PathIndex.h"
#include "online/API_Adaptor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

class LibraryReader;
class AudioScanner;
class PackDownloader;
class PackInstallWorker;

/** The user's content library: the audio samples and longer tracks found on disk, the presets
    known per product, the preset packs and audio packs the store describes, and the folders
    scanned for audio.

    The five trees live below one root "Library" (children "AudioPacks", "Packs", "Presets",
    "Samples", "Tracks", plus the in-memory "directories"):

    | tree         | children                                                                   |
    | ------------ | -------------------------------------------------------------------------- |
    | "Samples"    | "Sample" (found on disk: "path", "title", "filename", "source",            |
    |              | "originalFile", "artist", "name", "length", "duration") and "sample" (the  |
    |              | store's clip records, by "id", with "owned")                               |
    | "Tracks"     | "Track" (found on disk, 60 s and longer; the same properties)             |
    | "Presets"    | one child per product (type = the product name reduced to [A-Za-z0-9_])  |
    |              | holding that product's preset entries                                      |
    | "Packs"      | one child per product, holding "pack" records ("id", "name",               |
    |              | "checkedServer", the store's pack properties, a child "presets" of         |
    |              | "preset" children with "name")                                             |
    | "AudioPacks" | "pack" records of audio-clip packs, as in "Packs"                          |

    The product "Sample Player" stands for audio clips: its presets are "Samples" and its packs
    "AudioPacks".

    Reading the library: every tree is guarded by the library lock (getLock(), re-entrant). Code
    that walks a shared tree (getTree, getProductPresets, the pack lookups) holds the lock for the
    whole walk; the lookups take it themselves. A search on a thread of its own either holds the
    lock while it walks, or takes a deep copy with copyTree (made under the lock) and walks the
    copy without it. The workers (reader, scanner) take the lock per short batch, so a lookup
    never waits long. Every change to the trees sends this object's change message (delivered
    on the message thread): a search listens and reads again.

    Files: the trees are read at start from the user content folder's "Library" folder by the
    thread "Library Reader" (isLoaded() tells when it is done) and written back when the manager
    goes, only those that were read (or absent), each through a temporary file. The audio folders
    (the user's "Samples/Downloads", "Downloads" and the scan folders) are walked by the thread
    "Audio Scanner". Packs download preset by preset on "Pack Downloader"; a ".zip" pack the
    library asked for is checked and installed into the user content folder on "Pack Installer",
    whose result comes back to the message thread (dropped when the library has gone).

    Threads: lookups from any thread; the web client's replies, the scan-folder list and the
    pack-download operations on the message thread.
*/
class LibraryManager final : public ContentLibrary,
                             public juce::ChangeBroadcaster,
                             private juce::ChangeListener,
                             private juce::ValueTree::Listener
{
public:
    /** Where the library lives: user is the user's content folder (U: "Library", "Samples",
        "Presets", "Downloads"), common the shared content folder (C: "Presets", read only).
    */
    struct Folders
    {
        juce::File user, common;

        /** The product's folders (the content and shared-content areas). */
        static Folders ofProduct();
    };

    /** Builds the library and starts reading and scanning. A null web client makes one. */
    explicit LibraryManager (Folders folders = Folders::ofProduct(), std::unique_ptr<API_Adaptor> webClient = nullptr);

    /** Stops the workers, then writes the trees that were read (or absent) and the settings. */
    ~LibraryManager() override;

    //==============================================================================
    // The lock and the trees

    /** The library lock: re-entrant; guards every tree below the root. */
    juce::CriticalSection& getLock() noexcept override         { return libraryLock; }

    enum class Tree { samples, tracks, presets, packs, audioPacks };

    /** A shared tree (not a copy): hold getLock() while you read or change it. */
    juce::ValueTree getTree (Tree which) const;

    /** A deep copy of a tree, made under the lock: what a search thread walks without the lock. */
    juce::ValueTree copyTree (Tree which) const;

    /** True once the reader has loaded the library files. Any thread. */
    bool isLoaded() const noexcept override                    { return loaded.load(); }

    /** True while the reader or the audio scanner still runs. Any thread. */
    bool isBusy() const;

    /** The name of the tree file of a tree ("Samples", "Tracks", "Presets", "Packs", "AudioPacks"). */
    static juce::String fileNameOf (Tree which);

    //==============================================================================
    // Presets

    /** "Samples" for "Sample Player", else the product's child of "Presets" (created when
        missing). Shared; takes the lock.
    */
    juce::ValueTree getProductPresets (const juce::String& product) override;

    /** The product's preset entry whose "name" is the name (or whose type is entryTypeFor of it);
        invalid when there is none. Takes the lock.
    */
    juce::ValueTree getPreset (const juce::String& product, const juce::String& presetName) override;

    /** Sorted (natural order), duplicate-free names of the pack folders of a product in the
        common and the user preset folders.
    */
    juce::StringArray findPackFolderNames (const juce::String& product) const override;

    /** Sorted, duplicate-free names (without ".fx") of the presets of one pack in both folders. */
    juce::StringArray findPresetNames (const juce::String& product, const juce::String& pack) const override;

    /** The type of a preset entry: the name reduced to [A-Za-z0-9_] ("_" for an empty result). */
    juce::Identifier entryTypeFor (const juce::String& presetName) const override;

    //==============================================================================
    // Packs. Lookups never fail: a missing pack is made (and filed once the library is
    // loaded); a pack without an id is asked of the store once per run ("checkedServer").

    /** A product's pack by name (its proper form matches too); "AudioPacks" for "Sample Player". */
    juce::ValueTree getPack (const juce::String& product, const juce::String& packName) override;

    /** A product's pack by store id; invalid for -1 when none has it. */
    juce::ValueTree getPackById (const juce::String& product, int packId);

    juce::ValueTree getAudioPackById (int packId);
    juce::ValueTree getAudioPackByName (const juce::String& packName);

    /** Files a store reply about a pack (needs "id" and "name"): replaces a pack of the same
        name but another id, takes the reply's properties and adds its preset names.
    */
    void storePackInfo (const juce::String& product, const juce::ValueTree& reply);
    void storeAudioPackInfo (const juce::ValueTree& reply);

    //==============================================================================
    // Clips, samples and tracks

    /** The store clip of an id in "Samples"; invalid for -1, or (after asking the store) when
        the library does not know it yet.
    */
    juce::ValueTree getClip (int clipId) override;
    bool isClipOwned (int clipId) override;

    /** Files a store clip record (by its "id") into "Samples". */
    void updateSample (const juce::ValueTree& record) override;

    /** Records an audio file found on disk as a sample (shorter than a minute) or a track; an
        invalid tree when the file is not an audio file the library reads.
    */
    juce::ValueTree addSample (const juce::File& file);
    juce::ValueTree addTrack (const juce::File& file);

    /** Files shorter than this many whole seconds are samples, the rest tracks. */
    static constexpr int trackSeconds = 60;

    //==============================================================================
    // The web client and downloads (message thread)

    /** The library's web client: the browser sends its searches through it and listens to it. */
    API_Adaptor& getWebClient() noexcept                       { return *webClient; }

    /** Downloads a web address into the download cache. A ".zip" fetched this way is a pack: it
        is checked (against sha256, lower-case hex, when one is given) and installed on the
        library's install thread, then (on the message thread) the message "New Presets
        Installed" or "Install Failed" is shown and a change message sent.
    */
    void downloadFile (const juce::URL& url, const juce::String& sha256 = {});

    /** Downloads every preset of a product's pack (by store id), stopping a running one first. */
    void downloadPackPresets (const juce::String& product, int packId);
    void stopPackDownload();
    bool isDownloadingPack (int packId) const;

    /** 0..1 while a pack downloads. Any thread. */
    float getPackDownloadProgress() const;

    //==============================================================================
    // Folders

    const Folders& getFolders() const noexcept                 { return folders; }
    juce::File getLibraryFolder() const                        { return folders.user.getChildFile ("Library"); }

    /** The user's own folders to scan for audio, kept in the library's "Settings" file. Message
        thread; a change is scanned at the next start.
    */
    juce::FileSearchPath getScanFolders() const                { return scanFolders; }
    void setScanFolders (const juce::FileSearchPath& folders);

    /** The folders the audio scanner walks this run. */
    juce::StringArray getScannedFolders() const;

    juce::AudioFormatManager& getFormatManager() noexcept      { return formatManager; }

    /** The checks a pack must pass before it is installed (tests narrow them). */
    void setInstallLimits (const PackInstaller::Limits& limits)   { installLimits = limits; }

    /** Called on the installing thread before each entry of a pack is unpacked (tests hold an
        installation open here). Message thread; applies to installations that start later.
    */
    void setInstallEntryHook (std::function<void (int entryIndex)> hook)   { installEntryHook = std::move (hook); }

    /** Why the last pack installation failed (ok when it worked or none ran; set when its result
        reaches the message thread). Message thread.
    */
    juce::Result getLastInstallResult() const                  { return lastInstallResult; }

    /** A record of an audio file found on disk (a "Track" or a "Sample"), not yet filed. */
    static juce::ValueTree makeDiskRecord (const juce::File& file, juce::int64 lengthInSamples,
                                           double sampleRate, bool asTrack);

    /** Whole seconds of at least trackSeconds. */
    static bool isTrackLength (juce::int64 lengthInSamples, double sampleRate);

    static constexpr const char* samplePlayer = "Sample Player";

private:
    friend class LibraryReader;
    friend class AudioScanner;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override                                 { sendChangeMessage(); }
    void valueTreeRedirected (juce::ValueTree&) override;

    /** The path index of a list ("Samples" or "Tracks"); null for any other tree. */
    PathIndex* indexOf (const juce::ValueTree& list) noexcept;

    /** The child of a list with this "path": by the index for "Samples" and "Tracks". Under the lock. */
    juce::ValueTree findWithPath (const juce::ValueTree& list, const juce::var& path);

    juce::ValueTree packsOf (const juce::String& product);
    juce::ValueTree findOrMakePackByName (juce::ValueTree list, const juce::String& packName);
    void storePackInto (juce::ValueTree list, const juce::ValueTree& reply);
    juce::ValueTree recordFile (const juce::File& file, bool asTrack);
    juce::ValueTree fileDiskRecord (const juce::ValueTree& record);
    bool askOncePerRun (const juce::String& key);
    void installPack (const juce::File& zip, const API_Adaptor::Response& reply);
    void installFinished (const juce::Result& result);
    void loadSettings();
    void saveFiles();
    void startScanner();

    /** Called by the reader: a tree file was read (or absent), so it may be written at exit. */
    void markTreeRead (Tree which);

    Folders folders;
    juce::FileSearchPath scanFolders;
    juce::ValueTree library { "Library" }, samples { "Samples" }, tracks { "Tracks" }, presets { "Presets" },
                    packs { "Packs" }, audioPacks { "AudioPacks" }, settings { "settings" };
    mutable juce::CriticalSection libraryLock;
    PathIndex samplesByPath { samples }, tracksByPath { tracks };   // in step with the trees (listener), under the lock
    std::atomic<bool> loaded { false };
    std::atomic<int> readTrees { 0 };          // bit per Tree: read or absent, so safe to write
    bool settingsWritable = true;             // false when the settings file could not be opened
    juce::AudioFormatManager formatManager;
    std::unique_ptr<API_Adaptor> webClient;
    std::unique_ptr<PackDownloader> packDownloader;
    std::unique_ptr<LibraryReader> reader;
    std::unique_ptr<AudioScanner> scanner;
    std::unique_ptr<PackInstallWorker> installer;
    juce::StringPairArray requestedPacks;      // local ".zip" path -> expected sha256 (may be empty)
    juce::StringArray askedServer;             // packs asked of the store this run (under the lock)
    PackInstaller::Limits installLimits;
    std::function<void (int)> installEntryHook;
    juce::Result lastInstallResult { juce::Result::ok() };

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryManager)
};
