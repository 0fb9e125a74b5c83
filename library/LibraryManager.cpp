/*
 * Keeps the sample, track, preset and pack records in ValueTrees under one root, guarded by
 * libraryLock, and saves them when it is destroyed. A reader thread and a scanner thread work on
 * the trees while callers look records up; a pack or clip that is missing is requested from the
 * server, and the reply comes back through changeListenerCallback. Tree changes arrive at the
 * listener methods, which keep the path indexes in step and send a change message. Zips asked for
 * through downloadFile go on to an installer once they have arrived. Construction and destruction
 * both depend on their order of steps.
 */
#include "library/LibraryManager.h"

#include "core/threads/ThreadStopping.h"
#include "framework/state/Notifications.h"
#include "framework/state/PresetFiles.h"
#include "framework/state/SafeFileWriter.h"
#include "framework/state/SupportFolders.h"
#include "framework/state/ValueTreeData.h"
#include "library/AudioScanner.h"
#include "library/LibraryReader.h"
#include "library/PackDownloader.h"
#include "library/PackInstallWorker.h"
#include "framework/state/PackInstaller.h"
#include "online/API_Adaptor.h"

namespace
{
    // saveFiles walks this list, so a tree missing from it would not be written.
    constexpr LibraryManager::Tree allTrees[] { LibraryManager::Tree::samples, LibraryManager::Tree::tracks,
                                                LibraryManager::Tree::presets, LibraryManager::Tree::packs,
                                                LibraryManager::Tree::audioPacks };

    // Gives each tree its own bit in readTrees: an enum value of 3 becomes 8.
    int bitOf (LibraryManager::Tree which) noexcept      { return 1 << (int) which; }

    bool isPackRecord (const juce::ValueTree& t)          { return t.hasType ("pack"); }

    // Returns the first match, or an invalid tree. The hasProperty test matters because a missing
    // property reads as void and would otherwise equal a void value.
    juce::ValueTree childWith (const juce::ValueTree& list, const juce::Identifier& property, const juce::var& value,
                               bool (*accept) (const juce::ValueTree&) = nullptr)
    {
        for (const auto& child : list)
            if ((accept == nullptr || accept (child)) && child.hasProperty (property) && child[property] == value)
                return child;

        return {};
    }

    bool isListed (const juce::FileSearchPath& list, const juce::File& folder)
    {
        for (int i = 0; i < list.getNumPaths(); ++i)
            if (list[i] == folder)
                return true;

        return false;
    }

    /** The download task stores a file whose name holds "_" under the name with spaces. */
    juce::String finalPathOf (const juce::String& target)
    {
        // "Warm_Keys.zip" becomes "Warm Keys.zip"; underscores in the folder part of the path
        // stay.
        const juce::File file (target);

        if (file.getFileName().containsChar ('_'))
            return file.getSiblingFile (file.getFileName().replaceCharacter ('_', ' ')).getFullPathName();

        return target;
    }

    // Merges the names found directly inside several roots. Roots that do not exist are passed
    // over, a name present in two roots appears once, and natural sorting puts "Pack 2" before
    // "Pack 10".
    juce::StringArray namesBelow (const juce::Array<juce::File>& roots, int what, const juce::String& pattern)
    {
        juce::StringArray names;

        for (const auto& root : roots)
            if (root.isDirectory())
                for (const auto& f : root.findChildFiles (what, false, pattern))
                    names.add (f.getFileNameWithoutExtension());

        names.removeEmptyStrings();
        names.removeDuplicates (false);
        names.sortNatural();
        return names;
    }
}

//==============================================================================
LibraryManager::Folders LibraryManager::Folders::ofProduct()
{
    return { supportFolder (SupportArea::content), supportFolder (SupportArea::sharedContent) };
}

LibraryManager::LibraryManager (Folders foldersToUse, std::unique_ptr<API_Adaptor> client)
    : folders (std::move (foldersToUse)),
      webClient (client != nullptr ? std::move (client) : std::make_unique<API_Adaptor>())
{
    // The downloader gets a client of its own, apart from the webClient whose responses
    // changeListenerCallback walks.
    packDownloader = std::make_unique<PackDownloader> (std::make_unique<API_Adaptor>(), [this] { sendChangeMessage(); });

    // A result reaches the message thread only while this library still exists.
    installer = std::make_unique<PackInstallWorker> ([weak = juce::WeakReference<LibraryManager> (this)] (const juce::Result& result)
    {
        juce::MessageManager::callAsync ([weak, result]
        {
            if (auto* self = weak.get())
                self->installFinished (result);
        });
    });

    // Made before startScanner runs, which leaves out folders that do not exist.
    folders.user.getChildFile ("Samples").getChildFile ("Downloads").createDirectory();

    for (auto* tree : { &tracks, &samples, &presets, &packs, &audioPacks })
        library.addChild (*tree, 0, nullptr);

    // A listener on the root hears changes anywhere below it, so one registration covers all five
    // trees. It comes after they are added, which therefore sends no messages, and before the
    // workers start, so the path indexes see the records they file.
    library.addListener (this);

    reader = std::make_unique<LibraryReader> (*this);
    reader->startThread();

    // The formats and the saved folders have to be in place before startScanner: the walk takes
    // its wildcard from the first and its folder list from the second.
    formatManager.registerBasicFormats();
    loadSettings();
    webClient->addChangeListener (this);
    startScanner();
}

LibraryManager::~LibraryManager()
{
    // Cleared first, so an installation result already posted to the message thread finds a null
    // reference and is dropped.
    masterReference.clear();

    // An installation stops before it moves anything into place; waiting packs are dropped.
    installer->stop();

    // No worker may touch the trees while they are written.
    reader->signalThreadShouldExit();

    // Both workers are told to stop before either is waited for, so they wind down at the same
    // time.
    if (scanner != nullptr)
        scanner->signalThreadShouldExit();

    // Both check the flag between files and batches; they are waited for, never killed (a killed
    // worker would keep the library lock and leave a tree half filled).
    ThreadStopping::stopAndWait (*reader);

    if (scanner != nullptr)
        ThreadStopping::stopAndWait (*scanner);

    webClient->removeChangeListener (this);
    packDownloader->stop();

    // Comes after the workers have ended and while the trees are still complete.
    saveFiles();
    library.removeListener (this);
    scanner.reset();
    reader.reset();
}

//==============================================================================
juce::ValueTree LibraryManager::getTree (Tree which) const
{
    // The returned tree is a handle on the library's own data, not a copy. Hold the lock while
    // using it, or call copyTree.
    switch (which)
    {
        case Tree::samples:     return samples;
        case Tree::tracks:      return tracks;
        case Tree::presets:     return presets;
        case Tree::packs:       return packs;
        case Tree::audioPacks:  return audioPacks;
    }

    return {};
}

juce::ValueTree LibraryManager::copyTree (Tree which) const
{
    const juce::ScopedLock sl (libraryLock);
    return getTree (which).createCopy();
}

juce::String LibraryManager::fileNameOf (Tree which)
{
    switch (which)
    {
        case Tree::samples:     return "Samples";
        case Tree::tracks:      return "Tracks";
        case Tree::presets:     return "Presets";
        case Tree::packs:       return "Packs";
        case Tree::audioPacks:  return "AudioPacks";
    }

    return {};
}

bool LibraryManager::isBusy() const
{
    return (reader != nullptr && reader->isThreadRunning()) || (scanner != nullptr && scanner->isThreadRunning());
}

void LibraryManager::markTreeRead (Tree which)
{
    // The atomic "or" keeps bits set by other threads. A tree without its bit is not written by
    // saveFiles.
    readTrees.fetch_or (bitOf (which));
}

//==============================================================================
juce::Identifier LibraryManager::entryTypeFor (const juce::String& presetName) const
{
    // Tree types cannot hold spaces or punctuation, so "Deep House 2" becomes "DeepHouse2".
    // Different names can end up the same ("Deep-House 2" does too), and a name with nothing left
    // becomes "_".
    const auto reduced = presetName.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    return reduced.isEmpty() ? juce::Identifier ("_") : juce::Identifier (reduced);
}

// Returns the live list, creating an empty one for a product not seen before; the creation sends a
// change message like any other addition. The lock is released on return, so callers that walk the
// list need to take it themselves.
juce::ValueTree LibraryManager::getProductPresets (const juce::String& product)
{
    if (product == samplePlayer)
    {
        const juce::ScopedLock sl (libraryLock);
        return samples;
    }

    // The name is reduced before the lock is taken, so the lock is held only for the lookup.
    const auto type = entryTypeFor (product);
    const juce::ScopedLock sl (libraryLock);
    return presets.getOrCreateChildWithName (type, nullptr);
}

juce::ValueTree LibraryManager::getPreset (const juce::String& product, const juce::String& presetName)
{
    const auto type = entryTypeFor (presetName);
    const juce::ScopedLock sl (libraryLock);
    // Takes libraryLock a second time, which works because a juce::CriticalSection can be entered
    // again by the thread that holds it.
    const auto list = getProductPresets (product);

    // The exact name goes first because two names may reduce to one type. The type is the fallback
    // for entries that have no matching "name".
    if (auto byName = childWith (list, "name", presetName); byName.isValid())
        return byName;

    return list.getChildWithName (type);
}

juce::StringArray LibraryManager::findPackFolderNames (const juce::String& product) const
{
    // The product becomes part of a path, so a name that fails the check gives an empty list and
    // the disk is not touched.
    if (! PresetFiles::isAcceptableName (product))
        return {};

    // Shared and user folders are merged, so a pack present in both is listed once.
    return namesBelow ({ folders.common.getChildFile ("Presets").getChildFile (product),
                         folders.user.getChildFile ("Presets").getChildFile (product) },
                       juce::File::findDirectories, "*");
}

juce::StringArray LibraryManager::findPresetNames (const juce::String& product, const juce::String& pack) const
{
    if (! PresetFiles::isAcceptableName (product) || ! PresetFiles::isAcceptableName (pack))
        return {};

    return namesBelow ({ folders.common.getChildFile ("Presets").getChildFile (product).getChildFile (pack),
                         folders.user.getChildFile ("Presets").getChildFile (product).getChildFile (pack) },
                       juce::File::findFiles, "*.fx");
}

//==============================================================================
juce::ValueTree LibraryManager::packsOf (const juce::String& product)
{
    const juce::ScopedLock sl (libraryLock);
    return packs.getOrCreateChildWithName (entryTypeFor (product), nullptr);
}

// Looks for the name as given, then for its proper form, and otherwise makes a record with the
// proper one. The list is passed by value, but it is a handle, so an append reaches the library.
// The caller must hold the lock.
juce::ValueTree LibraryManager::findOrMakePackByName (juce::ValueTree list, const juce::String& packName)
{
    const auto proper = toProperName (packName);
    auto pack = childWith (list, "name", packName, isPackRecord);

    if (! pack.isValid())
        pack = childWith (list, "name", proper, isPackRecord);

    if (! pack.isValid())
    {
        pack = juce::ValueTree ("pack");
        pack.setProperty ("name", proper, nullptr);

        // Before the library is read, the caller gets a record that is not filed.
        if (loaded)
            list.appendChild (pack, nullptr);
    }

    // Gives a record found under the raw name its proper name; for one that already has it,
    // nothing changes.
    if (packName != proper)
        pack.setProperty ("name", proper, nullptr);

    return pack;
}

// True the first time a key is seen. The "checkedServer" mark alone is not enough: until the
// library is loaded, a pack that is not found gets a fresh, unfiled record on every call, without
// the mark. Callers hold the lock, which guards the list.
bool LibraryManager::askOncePerRun (const juce::String& key)
{
    if (askedServer.contains (key))
        return false;

    askedServer.add (key);
    return true;
}

juce::ValueTree LibraryManager::getPack (const juce::String& product, const juce::String& packName)
{
    if (product == samplePlayer)
        return getAudioPackByName (packName);

    const juce::ScopedLock sl (libraryLock);
    auto pack = findOrMakePackByName (packsOf (product), packName);

    // A record with an id is already known, and one with the mark has been asked for. What is left
    // is a placeholder, which the caller gets at once; the server's answer is merged later by
    // storePackInfo.
    if (! pack.hasProperty ("id") && ! pack.hasProperty ("checkedServer"))
    {
        pack.setProperty ("checkedServer", true, nullptr);

        if (askOncePerRun ("packs/" + product + "/" + pack["name"].toString()))
            webClient->getPresetPack (product, packName);
    }

    return pack;
}

juce::ValueTree LibraryManager::getPackById (const juce::String& product, int packId)
{
    if (product == samplePlayer)
        return getAudioPackById (packId);

    const juce::ScopedLock sl (libraryLock);
    auto list = packsOf (product);
    auto pack = childWith (list, "id", packId, isPackRecord);

    // An invalid tree has no properties, so this covers both a missing pack and a known one
    // without the mark. The missing one gets a placeholder holding just its id. An id of -1 stands
    // for no pack and is not asked for.
    if (packId != -1 && ! pack.hasProperty ("checkedServer"))
    {
        if (! pack.isValid())
        {
            pack = juce::ValueTree ("pack");
            pack.setProperty ("id", packId, nullptr);

            if (loaded)
                list.appendChild (pack, nullptr);
        }

        pack.setProperty ("checkedServer", true, nullptr);

        if (askOncePerRun ("packs/" + product + "/#" + juce::String (packId)))
            webClient->getPresetPackById (packId);
    }

    return pack;
}

juce::ValueTree LibraryManager::getAudioPackById (int packId)
{
    const juce::ScopedLock sl (libraryLock);

    // Unlike getPackById, a pack that is found is returned without asking the server, whether it
    // carries the mark or not.
    if (auto pack = childWith (audioPacks, "id", packId, isPackRecord); pack.isValid() || packId == -1)
        return pack;

    juce::ValueTree pack ("pack");
    pack.setProperty ("id", packId, nullptr);
    pack.setProperty ("checkedServer", true, nullptr);

    if (loaded)
        audioPacks.appendChild (pack, nullptr);

    if (askOncePerRun ("audio/#" + juce::String (packId)))
        webClient->getClipPackInfo (packId);

    return pack;
}

// Works like getPack, but on the single audio pack list, which is not divided by product.
juce::ValueTree LibraryManager::getAudioPackByName (const juce::String& packName)
{
    const juce::ScopedLock sl (libraryLock);
    auto pack = findOrMakePackByName (audioPacks, packName);

    if (! pack.hasProperty ("id") && ! pack.hasProperty ("checkedServer"))
    {
        pack.setProperty ("checkedServer", true, nullptr);

        if (askOncePerRun ("audio/" + pack["name"].toString()))
            webClient->getClipPackInfoByName (packName);
    }

    return pack;
}

void LibraryManager::storePackInfo (const juce::String& product, const juce::ValueTree& reply)
{
    if (product == samplePlayer)
    {
        storeAudioPackInfo (reply);
        return;
    }

    // storePackInto matches by id and then by name, so a reply lacking either is ignored.
    if (! reply.hasProperty ("id") || ! reply.hasProperty ("name"))
        return;

    const juce::ScopedLock sl (libraryLock);
    storePackInto (packsOf (product), reply);
}

void LibraryManager::storeAudioPackInfo (const juce::ValueTree& reply)
{
    if (! reply.hasProperty ("id") || ! reply.hasProperty ("name"))
        return;

    const juce::ScopedLock sl (libraryLock);
    storePackInto (audioPacks, reply);
}

// Merges a server reply into a list, with the lock held by the caller. Suppose getPack filed a
// placeholder named "Warm Keys" and the reply brings id 42 with that name: no record has the id,
// so the placeholder is removed and a new record takes its place. A tree handle a caller still
// holds to the placeholder is then no longer part of the library.
void LibraryManager::storePackInto (juce::ValueTree list, const juce::ValueTree& reply)
{
    auto pack = childWith (list, "id", reply["id"], isPackRecord);

    if (! pack.isValid())
    {
        list.removeChild (childWith (list, "name", reply["name"], isPackRecord), nullptr);
        pack = juce::ValueTree ("pack");
        list.appendChild (pack, nullptr);
    }

    // Properties the reply lacks are removed as well, which can include "checkedServer". The key
    // kept by askOncePerRun still stops the same request from going out twice.
    pack.copyPropertiesFrom (reply, nullptr);

    auto known = pack.getOrCreateChildWithName ("presets", nullptr);
    juce::StringArray names;

    // Preset names may come as property values or as children, and both are collected; a child
    // without a "name" counts by its type.
    if (const auto listed = reply.getChildWithName ("presets"); listed.isValid())
    {
        for (int i = 0; i < listed.getNumProperties(); ++i)
            names.add (listed[listed.getPropertyName (i)].toString());

        for (const auto& child : listed)
            names.add (child.hasProperty ("name") ? child["name"].toString() : child.getType().toString());
    }

    for (const auto& name : names)
    {
        // Presets already listed stay as they are, even if the reply omits them. As known grows
        // inside the loop, a name repeated within the reply is added once.
        if (name.isNotEmpty() && ! childWith (known, "name", name).isValid())
        {
            juce::ValueTree preset ("preset");
            preset.setProperty ("name", name, nullptr);
            known.appendChild (preset, nullptr);
        }
    }
}

//==============================================================================
juce::ValueTree LibraryManager::getClip (int clipId)
{
    if (clipId == -1)
        return {};

    {
        const juce::ScopedLock sl (libraryLock);

        if (auto clip = childWith (samples, "id", clipId); clip.isValid())
            return clip;
    }

    // The caller gets an invalid tree this time and has to look again later. No askOncePerRun key
    // guards this request, so another miss asks again.
    webClient->getAudioInfo (clipId, false, false);
    return {};
}

bool LibraryManager::isClipOwned (int clipId)
{
    const juce::ScopedLock sl (libraryLock);
    // An unknown clip gives an invalid tree, whose property falls back to false; the lookup has
    // then also requested the clip.
    return (bool) getClip (clipId).getProperty ("owned", false);
}

void LibraryManager::updateSample (const juce::ValueTree& record)
{
    const int id = record.getProperty ("id", -1);

    if (id == -1)
        return;

    const juce::ScopedLock sl (libraryLock);
    auto clip = childWith (samples, "id", id);

    if (! clip.isValid())
    {
        clip = juce::ValueTree ("sample");
        clip.setProperty ("id", id, nullptr);
        samples.appendChild (clip, nullptr);
    }

    // Copies the children too and drops whatever the new record lacks, so the clip ends up equal
    // to the record without sharing data with it.
    clip.copyPropertiesAndChildrenFrom (record, nullptr);
}

juce::ValueTree LibraryManager::makeDiskRecord (const juce::File& file, juce::int64 lengthInSamples, double sampleRate, bool asTrack)
{
    // Names made once: the scanner builds a record per file, and each Identifier made from text
    // takes the process's string pool lock, which the message thread's lookups take too.
    static const juce::Identifier trackType ("Track"), sampleType ("Sample"), pathId ("path"), titleId ("title"),
                                  filenameId ("filename"), sourceId ("source"), originalFileId ("originalFile"),
                                  artistId ("artist"), nameId ("name"), lengthId ("length"), durationId ("duration");

    // 88200 samples at 44100 Hz give 2 seconds, and a rate of zero gives 0 instead of a division
    // by zero. The float step rounds lengths above 16777216 samples.
    const auto seconds = sampleRate > 0.0 ? (double) (float) lengthInSamples / sampleRate : 0.0;
    const auto path = file.getFullPathName();
    const auto legal = juce::File::createLegalFileName (file.getFileNameWithoutExtension());

    juce::ValueTree record (asTrack ? trackType : sampleType);
    record.setProperty (pathId, path, nullptr);
    record.setProperty (titleId, legal, nullptr);
    record.setProperty (filenameId, legal, nullptr);
    record.setProperty (sourceId, path, nullptr);
    record.setProperty (originalFileId, path, nullptr);
    // The folder stands in for the artist: "/Music/Drums/kick.wav" gets the artist "Drums" and the
    // name "kick".
    record.setProperty (artistId, file.getParentDirectory().getFileName(), nullptr);
    record.setProperty (nameId, file.getFileNameWithoutExtension(), nullptr);
    record.setProperty (lengthId, seconds, nullptr);
    record.setProperty (durationId, seconds, nullptr);
    return record;
}

bool LibraryManager::isTrackLength (juce::int64 lengthInSamples, double sampleRate)
{
    // The cast cuts off the fraction before comparing. With a limit of 60 at 44100 Hz, 2646000
    // samples make a track, and one sample fewer counts as 59 seconds and does not.
    return sampleRate > 0.0 && (juce::int64) ((double) lengthInSamples / sampleRate) >= trackSeconds;
}

juce::ValueTree LibraryManager::fileDiskRecord (const juce::ValueTree& record)
{
    static const juce::Identifier trackType ("Track"), pathId ("path");

    const juce::ScopedLock sl (libraryLock);
    // The record's type picks the list, so anything other than "Track" goes to the samples.
    auto list = record.hasType (trackType) ? tracks : samples;
    auto existing = findWithPath (list, record[pathId]);

    if (existing.isValid())
    {
        // A file scanned again keeps its record's place and children, while its properties become
        // those of the new record.
        existing.copyPropertiesFrom (record, nullptr);
        return existing;
    }

    // The record itself becomes the child, not a copy, so it must not already belong to another
    // tree.
    list.appendChild (record, nullptr);
    return record;
}

// Opens the file before any lock is taken, since fileDiskRecord locks just for the filing. The
// caller decides between track and sample here; the length plays no part, unlike in the scanner. A
// file that is missing or unreadable gives an invalid tree.
juce::ValueTree LibraryManager::recordFile (const juce::File& file, bool asTrack)
{
    if (! file.existsAsFile())
        return {};

    const std::unique_ptr<juce::AudioFormatReader> audio (formatManager.createReaderFor (file));

    if (audio == nullptr)
        return {};

    return fileDiskRecord (makeDiskRecord (file, audio->lengthInSamples, audio->sampleRate, asTrack));
}

juce::ValueTree LibraryManager::addSample (const juce::File& file)    { return recordFile (file, false); }
juce::ValueTree LibraryManager::addTrack (const juce::File& file)     { return recordFile (file, true); }

//==============================================================================
void LibraryManager::downloadFile (const juce::URL& url, const juce::String& sha256)
{
    if (! juce::URL::isProbablyAWebsiteURL (url.toString (false)))
        return;

    const auto target = API_Adaptor::getLocalFileForUrl (url, false);

    if (target.isEmpty())
        return;

    // Noted before the download starts, under the name the file will finally have, because
    // installPack looks the finished zip up by that path. Other file types are downloaded without
    // a note and are not installed.
    if (juce::File (target).getFileExtension() == ".zip")
        requestedPacks.set (finalPathOf (target), sha256.trim().toLowerCase());

    webClient->downloadFile (url);
}

void LibraryManager::downloadPackPresets (const juce::String& product, int packId)
{
    // Stops a running download even when the checks below then refuse the new one.
    packDownloader->stop();

    if (product.isEmpty())
        return;

    const auto pack = getPackById (product, packId);

    if (! pack.isValid())
        return;

    // Goes past askOncePerRun, so every pack download that gets this far asks for the record
    // again.
    webClient->getPresetPack (product, pack["name"].toString());

    juce::ValueTree copy;
    {
        const juce::ScopedLock sl (libraryLock);
        // The downloader gets a tree that shares nothing with the library, so it can be read
        // without the lock. A "plugin" added below stays out of the library's record.
        copy = pack.createCopy();
    }

    if (! copy.hasProperty ("plugin"))
        copy.setProperty ("plugin", product, nullptr);

    packDownloader->start (copy);
}

void LibraryManager::stopPackDownload()                       { packDownloader->stop(); }
bool LibraryManager::isDownloadingPack (int packId) const     { return packDownloader->isDownloading (packId); }
float LibraryManager::getPackDownloadProgress() const         { return packDownloader->getProgress(); }

//==============================================================================
PathIndex* LibraryManager::indexOf (const juce::ValueTree& list) noexcept
{
    // Trees compare by identity, not by content, so only the library's own two lists have an
    // index; others give null and are searched one by one.
    if (list == samples)  return &samplesByPath;
    if (list == tracks)   return &tracksByPath;
    return nullptr;
}

juce::ValueTree LibraryManager::findWithPath (const juce::ValueTree& list, const juce::var& path)
{
    const juce::ScopedLock sl (libraryLock);

    // The index saves walking the whole list for each file the scanner files.
    if (auto* index = indexOf (list))
        return index->find (path.toString());

    return childWith (list, "path", path);
}

void LibraryManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    static const juce::Identifier pathId ("path");

    // The callback does not carry the old path, so a single entry cannot be moved and the index is
    // built anew.
    if (property == pathId)
        if (auto* index = indexOf (tree.getParent()))
            index->rebuild();

    sendChangeMessage();
}

void LibraryManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (auto* index = indexOf (parent))
        index->added (child);

    // Tree callbacks run on the thread that made the change, often a worker's. The message is
    // merely posted, so a burst of additions can reach the listeners as one callback.
    sendChangeMessage();
}

void LibraryManager::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (auto* index = indexOf (parent))
        index->removed (child);

    sendChangeMessage();
}

void LibraryManager::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    // The first of two records of one path may have changed.
    if (auto* index = indexOf (parent))
        index->rebuild();

    sendChangeMessage();
}

void LibraryManager::valueTreeRedirected (juce::ValueTree&)
{
    samplesByPath.rebuild();
    tracksByPath.rebuild();
    sendChangeMessage();
}

//==============================================================================
void LibraryManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != webClient.get())
        return;

    const auto base = API_Adaptor::getBaseAddress();
    // This is a local copy, so installPack can remove responses from the client while the loop
    // runs.
    const auto replies = webClient->getResponses();

    for (int i = replies.size(); --i >= 0;)
    {
        const auto& reply = replies.getReference (i);
        const auto address = reply.url.toString (false);

        // A "file" address marks a finished download, with the local path in the reply's text. It
        // is tested before the base address, so packs can be installed even when no base is set.
        if (address.startsWith ("file"))
            installPack (juce::File (reply.text), reply);
        else if (base.isEmpty())
            continue;
        else if (address == base + "clip/get_pack_info/")
            storeAudioPackInfo (reply.tree);
        else if (address == base + "presets/get_pack/")
        {
            // The reply itself has to name the product, since that decides which list the pack
            // belongs to.
            if (reply.tree.hasProperty ("plugin"))
                storePackInfo (reply.tree["plugin"].toString(), reply.tree);
        }
        else if (address == base + "clip/purchase/" && reply.tree.hasProperty ("clip_id"))
        {
            const juce::ScopedLock sl (libraryLock);

            // A clip the library does not hold is requested by getClip instead, and nothing is
            // marked as owned here.
            if (auto clip = getClip ((int) reply.tree["clip_id"]); clip.isValid())
                clip.setProperty ("owned", 1, nullptr);
        }
    }

    sendChangeMessage();
}

void LibraryManager::installPack (const juce::File& zip, const API_Adaptor::Response& reply)
{
    const auto key = zip.getFullPathName();

    // Only the packs this library asked for; every other download belongs to someone else.
    if (! requestedPacks.containsKey (key) || zip.getFileExtension() != ".zip")
        return;

    // The checksum is read before its entry goes. Removing the entry means one request leads to
    // one installation, even if the same reply is seen again.
    const auto sha256 = requestedPacks[key];
    requestedPacks.remove (juce::StringRef (key));

    // The reply is handled: the zip belongs to the installer from here on.
    webClient->removeResponsesFor (reply);
    webClient->removeOldResponses();

    installer->add ({ zip, folders.user, sha256, installLimits, installEntryHook });
}

void LibraryManager::installFinished (const juce::Result& result)
{
    // Stored before the change message, so listeners can read the outcome when they are called.
    lastInstallResult = result;
    showNotification (result.wasOk() ? "New Presets Installed" : "Install Failed");
    sendChangeMessage();
}

//==============================================================================
void LibraryManager::setScanFolders (const juce::FileSearchPath& newFolders)
{
    // A running scanner keeps the list startScanner gave it; saveFiles writes the new folders to
    // the settings.
    scanFolders = newFolders;
}

juce::StringArray LibraryManager::getScannedFolders() const
{
    const juce::ScopedLock sl (libraryLock);
    juce::StringArray list;

    for (const auto& dir : library.getChildWithName ("directories"))
        list.add (dir["path"].toString());

    return list;
}

// Adds the saved folders to scanFolders. What happens to an existing file decides what saveFiles
// may do later: one that cannot be opened blocks the writing of settings, while one with invalid
// content is moved aside to make room for a new one.
void LibraryManager::loadSettings()
{
    const auto file = getLibraryFolder().getChildFile ("Settings");
    juce::ValueTree loadedSettings;

    switch (LibraryReader::readTreeFile (file, loadedSettings))
    {
        case LibraryReader::FileState::absent:
            getLibraryFolder().createDirectory();
            return;

        case LibraryReader::FileState::unopenable:
            settingsWritable = false;    // the user's file stays as it is
            return;

        case LibraryReader::FileState::invalid:
            SafeFileWriter::moveAside (file);
            return;

        case LibraryReader::FileState::valid:
            break;
    }

    for (const auto& entry : loadedSettings.getChildWithName ("PathList"))
    {
        const auto path = entry["path"].toString();

        // Relative, vanished and repeated folders are skipped. The absolute test comes first
        // because juce::File expects a full path.
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists()
             && ! isListed (scanFolders, juce::File (path)))
            scanFolders.add (juce::File (path));
    }
}

void LibraryManager::startScanner()
{
    juce::StringArray list;
    {
        // The reader thread is already running at this point, so the directory list is changed
        // under the lock.
        const juce::ScopedLock sl (libraryLock);
        auto directories = library.getOrCreateChildWithName ("directories", nullptr);

        auto addDir = [&directories] (const juce::File& folder)
        {
            if (! childWith (directories, "path", folder.getFullPathName()).isValid())
            {
                juce::ValueTree dir ("dir");
                dir.setProperty ("path", folder.getFullPathName(), nullptr);
                directories.appendChild (dir, nullptr);
            }
        };

        addDir (folders.user.getChildFile ("Samples").getChildFile ("Downloads"));

        for (int i = 0; i < scanFolders.getNumPaths(); ++i)
            addDir (scanFolders[i]);

        // A folder that does not exist stays in the library's list but is not walked this time.
        for (const auto& dir : directories)
            if (juce::File (dir["path"].toString()).isDirectory())
                list.addIfNotAlreadyThere (dir["path"].toString());

        // This folder is walked without being entered in "directories", so getScannedFolders does
        // not name it on that account.
        if (const auto downloads = folders.user.getChildFile ("Downloads"); downloads.isDirectory())
            list.addIfNotAlreadyThere (downloads.getFullPathName());
    }

    // Done outside the lock: replacing an earlier scanner would wait for its thread, which may
    // need the lock to file its last batch.
    scanner = std::make_unique<AudioScanner> (*this, list);
    scanner->startThread();
}

void LibraryManager::saveFiles()
{
    const auto folder = getLibraryFolder();

    // A plain file in the folder's place would make createDirectory fail, so it is moved aside
    // first.
    if (folder.existsAsFile())
        SafeFileWriter::moveAside (folder);

    if (! folder.createDirectory())
        return;

    const auto read = readTrees.load();

    for (const auto which : allTrees)
    {
        if ((read & bitOf (which)) == 0)
            continue;    // never read: the file on disk is the user's last good copy

        // Locked for one tree at a time, so other threads are not held up for the whole save.
        const juce::ScopedLock sl (libraryLock);
        ValueTreeData::writeFile (getTree (which), folder.getChildFile (fileNameOf (which)));
    }

    // Set to false by loadSettings when the existing file could not be opened.
    if (! settingsWritable)
        return;

    juce::ValueTree out ("settings");
    out.appendChild (juce::ValueTree ("Library"), nullptr);
    juce::ValueTree pathList ("PathList");

    for (int i = 0; i < scanFolders.getNumPaths(); ++i)
    {
        // Each folder becomes one entry under "PathList", the form loadSettings reads back.
        juce::ValueTree entry ("pathType");
        entry.setProperty ("path", scanFolders[i].getFullPathName(), nullptr);
        pathList.appendChild (entry, nullptr);
    }

    out.appendChild (pathList, nullptr);
    ValueTreeData::writeFile (out, folder.getChildFile ("Settings"));
}
