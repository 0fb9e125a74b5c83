// Preset lists: entries, names, packs and the import of preset files.

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/PresetSearcher.h"

#include "framework/state/ContentNames.h"
#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"
#include "framework/state/PresetFiles.h"
#include "framework/state/StoreOnlyFlags.h"

#include <unordered_set>

namespace
{
    /** Properties that never stay on an entry after a merge. */
    const char* const droppedProperties[] = { "presetGroup", "preset_group", "group", "userEmail",
                                              "pluginVersion", "quaymart_asset_id", "quaymart_producer_name" };

    // JUCE identifiers compare by exact case, so "Path" and "path" can both sit on one tree; the
    // merge code treats them as the same property through this test.
    bool is (const juce::Identifier& name, const char* text)
    {
        return name.toString().equalsIgnoreCase (text);
    }

    // A ValueTree is a handle to shared data, so passing it by value still edits the caller's
    // tree. Every spelling of the name goes, not just the first found.
    void removeIgnoringCase (juce::ValueTree tree, const char* name)
    {
        // Counting down keeps the indices still to be visited valid when a property is removed.
        for (int i = tree.getNumProperties(); --i >= 0;)
            if (const auto p = tree.getPropertyName (i); is (p, name))
                tree.removeProperty (p, nullptr);
    }

    void removeDroppedProperties (juce::ValueTree entry)
    {
        for (const auto* name : droppedProperties)
            removeIgnoringCase (entry, name);
    }

    /** The guard of the presets tree: the content library's lock (the tree is the library's
        after the first rescan), or the processor's preset lock without a library.
    */
    juce::CriticalSection& listsLockOf (InternalPlugin& p)
    {
        if (auto* library = p.sharedData->getLibraryManager())
            return library->getLock();

        // Callers may already hold presetLock when they take this one; that works because a JUCE
        // CriticalSection can be entered again by the thread that owns it.
        return p.presetLock;
    }

    /** A pack name made into one legal folder name; "User" when nothing usable is left. */
    juce::String legalPackFolderName (const juce::String& pack)
    {
        const auto legal = ContentNames::toLegalSegment (pack);
        return legal.isNotEmpty() ? legal : juce::String ("User");
    }

    /** Renames a file that cannot be read out of the way (never deletes it). */
    void moveAside (const juce::File& file)
    {
        // A second unreadable file of the same name gets a numbered name, so the one put aside
        // earlier is kept.
        const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false);
        file.moveFileTo (aside);
    }

    // The distinction decides the file's fate in filePresetIntoPack: only an unreadable file is
    // moved aside, while notAPreset and tooLarge leave both the file and the lists untouched.
    enum class PresetRead { unreadable, notAPreset, tooLarge, ok };

    PresetRead readPresetRecord (const juce::File& file, juce::ValueTree& tree)
    {
        // The size is checked before parsing, so an oversized file is never loaded into memory as
        // XML.
        if (file.getSize() > PresetFiles::maxPresetFileSize)
            return PresetRead::tooLarge;

        const auto xml = PresetFiles::parsePresetFile (file);

        if (xml == nullptr)
            return PresetRead::unreadable;

        if (xml->getFirstChildElement() == nullptr)
            return PresetRead::notAPreset;

        tree = juce::ValueTree::fromXml (*xml);
        return tree.isValid() ? PresetRead::ok : PresetRead::unreadable;
    }
}

//==============================================================================
juce::ValueTree InternalPlugin::getPresetEntry (const juce::String& requestedName)
{
    auto name = toProperName (requestedName);
    const auto loaded = getLoadedPresetName();

    // When the request differs from the loaded preset only in case, the loaded spelling wins. With
    // "Warm Pad" loaded, a request for "warm pad" searches for "Warm Pad" and adds no second
    // entry.
    if (loaded.equalsIgnoreCase (name) && loaded != name)
        name = toProperName (loaded);

    const juce::ScopedLock sl (listsLockOf (*this));

    for (const auto& entry : presetsTree)
        if (entry["name"].toString() == name)
            return entry;

    // An unknown name is added to the list, so a lookup is also a write. Callers must reject
    // unwanted names before they ask.
    juce::ValueTree entry ("Preset");
    entry.setProperty ("name", name, nullptr);
    presetsTree.appendChild (entry, nullptr);
    return entry;
}

void InternalPlugin::updatePresetEntry (juce::ValueTree record, bool fromStore)
{
    if (! record.isValid())
        return;

    // Replies arrive on the web client's thread: the trees change on the message thread only.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
    {
        juce::WeakReference<InternalPlugin> weak (this);

        // The record is copied on the calling thread, before the call is queued, so the message
        // thread never shares a tree with the caller. The weak reference covers a processor
        // deleted in the meantime.
        juce::MessageManager::callAsync ([weak, copy = record.createCopy(), fromStore]
        {
            if (auto* p = weak.get())
                p->updatePresetEntry (copy, fromStore);
        });

        return;
    }

    // The message thread does not wait here: a record that arrives while another thread holds
    // presetLock is dropped, not queued. The order is presetLock first, then the lists lock, as in
    // filePresetIntoPack; reversing it in one place could deadlock.
    const juce::ScopedTryLock stl (presetLock);

    if (! stl.isLocked())
        return;

    const juce::ScopedLock sl (listsLockOf (*this));
    mergePresetRecord (record, fromStore);
}

void InternalPlugin::mergePresetRecord (juce::ValueTree record, bool fromStore)
{
    const auto name = record["name"].toString();

    // These checks stand before getPresetEntry, which would otherwise append an entry for a record
    // of another product or a store record without an id.
    if (name.isEmpty() || record["product_name"].toString() != getName())
        return;

    if (fromStore && ! record.hasProperty ("id"))
        return;

    auto entry = getPresetEntry (name);

    // ValueTree equality compares identity, not content: this catches a record that is the entry
    // itself.
    if (entry == record)
        return;

    const int entryId = entry.getProperty ("id", -1);
    const int recordId = record.getProperty ("id", -1);

    // An id of -1 means none. Entry 7 with record 9 is replaced below, from either source; entry 7
    // with a file record that has no id falls through to the property merge and keeps its 7.
    if (entryId != -1 && entryId != recordId)
    {
        if (! entry["name"].toString().equalsIgnoreCase (name))
            return;

        if (fromStore || recordId != -1)
        {
            // Another record of the same preset: it replaces the entry, but the entry keeps its
            // key and its file; a file's record brings no ownership.
            auto copy = record.createCopy();
            const auto properName = entry["name"];
            const auto path = entry["path"];

            removeIgnoringCase (copy, "path");
            removeIgnoringCase (copy, "state");

            if (! fromStore)
                StoreOnlyFlags::removeFrom (copy);

            // This call wipes the entry's own properties and children first, which is why its name
            // and path were read beforehand and are set again afterwards.
            entry.copyPropertiesAndChildrenFrom (copy, nullptr);
            entry.setProperty ("name", properName, nullptr);

            if (! path.isVoid())
                entry.setProperty ("path", path, nullptr);

            removeDroppedProperties (entry);
            return;
        }
    }

    if (record.getType().toString().equalsIgnoreCase ("asset"))
        return;

    // The merge only adds or updates: properties the record lacks stay on the entry, and the
    // record's children are not looked at.
    for (int i = 0; i < record.getNumProperties(); ++i)
    {
        const auto key = record.getPropertyName (i);
        const auto& value = record[key];

        if (is (key, "state") || is (key, "dirty") || is (key, "name"))
            continue;

        if (is (key, "preset_name") && value.toString().isEmpty())
            continue;

        // A store record never says where a file is; a file's record never says who owns it.
        if (is (key, "path") && fromStore)
            continue;

        if (is (key, "id"))
        {
            const int id = value;

            // A store id is taken whenever it is real; a file's id only fills a gap.
            if (id != -1 && (fromStore || ! entry.hasProperty ("id") || (int) entry["id"] == -1))
                entry.setProperty ("id", id, nullptr);

            continue;
        }

        if (is (key, "owned"))
        {
            // In this merge ownership only moves from false to true, and only on the store's word;
            // a store record saying false leaves an owned entry owned.
            if (fromStore && (bool) value && ! (bool) entry.getProperty ("owned", false))
                entry.setProperty ("owned", true, nullptr);

            continue;
        }

        if (is (key, "download_link") && value.toString().endsWith ("fx"))
            continue;

        // Comparing as text keeps a stored number 3 when a file brings the string "3", so
        // listeners of the tree hear no change.
        if (entry[key].toString() != value.toString())
            entry.setProperty (key, value, nullptr);
    }

    removeDroppedProperties (entry);
    sendChangeMessage();
}

//==============================================================================
juce::File InternalPlugin::filePresetIntoPack (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::ValueTree tree;
    const auto read = readPresetRecord (file, tree);

    if (read == PresetRead::notAPreset || read == PresetRead::tooLarge)
        return {};

    if (read == PresetRead::unreadable || tree.getNumProperties() == 0)
    {
        {
            // The inner scope releases both locks before the file is renamed on disk.
            const juce::ScopedLock sl (presetLock);
            const juce::ScopedLock ll (listsLockOf (*this));
            const auto name = toProperName (file.getFileNameWithoutExtension());

            presetsTree.removeChild (presetsTree.getChildWithProperty ("name", name), nullptr);
        }

        moveAside (file);
        return {};
    }

    auto name = tree["name"].toString();

    if (name.isEmpty())
        name = tree["preset_name"].toString();

    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();

    const auto proper = toProperName (name);

    if (! PresetFiles::isAcceptableName (proper) || ! PresetFiles::isAcceptableName (getName()))
        return {};

    StoreOnlyFlags::removeFrom (tree);

    // A file directly in the product's user folder (a save or a download) goes into its pack.
    auto target = file;
    const auto productFolder = PresetFiles::getUserPresetsFolder().getChildFile (getName());

    if (file.getParentDirectory() == productFolder)
    {
        // A preset whose pack is "Warm" moves into the product's "Warm" folder, one without a pack
        // into "User". If any step fails, target stays the original file and the preset is listed
        // from where it lies.
        const auto moved = ContentNames::childInside (productFolder, { legalPackFolderName (tree.getProperty ("pack", "User").toString()),
                                                                      file.getFileName() });

        if (moved != juce::File() && moved.getParentDirectory().createDirectory().wasOk() && file.moveFileTo (moved))
            target = moved;
    }

    // presetLock is held to the end because presetNames changes after the entry is done; the lists
    // lock covers only the inner block.
    const juce::ScopedLock sl (presetLock);
    {
        const juce::ScopedLock ll (listsLockOf (*this));
        auto entry = getPresetEntry (proper);

        // The entry keeps what only the store told it.
        const auto owned = entry["owned"];
        const auto storeAsset = entry.getChildWithName ("asset").createCopy();

        // The entry is emptied and refilled rather than replaced, so it keeps its place in the
        // list and other handles to it see the new content.
        entry.removeAllProperties (nullptr);
        entry.removeAllChildren (nullptr);

        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (const auto key = tree.getPropertyName (i); ! is (key, "state") && ! is (key, "path"))
                entry.setProperty (key, tree[key], nullptr);

        for (const auto& child : tree)
            if (! child.getType().toString().equalsIgnoreCase ("state"))
                entry.appendChild (child.createCopy(), nullptr);

        entry.setProperty ("name", proper, nullptr);
        entry.setProperty ("path", target.getFullPathName(), nullptr);

        // The folder names the pack only when the record doesn't. Directly in the product folder
        // it would give the product's name, so that case is left out.
        if (! entry.hasProperty ("pack") && target.getParentDirectory() != productFolder)
            entry.setProperty ("pack", target.getParentDirectory().getFileName(), nullptr);

        if (! owned.isVoid())
            entry.setProperty ("owned", owned, nullptr);

        if (storeAsset.isValid())
        {
            // The file may have brought its own "asset" child, so only the store-only properties
            // are laid over it.
            auto asset = entry.getOrCreateChildWithName ("asset", nullptr);

            for (int i = 0; i < storeAsset.getNumProperties(); ++i)
                if (const auto key = storeAsset.getPropertyName (i); StoreOnlyFlags::isStoreOnlyAssetProperty (key))
                    asset.setProperty (key, storeAsset[key], nullptr);
        }
    }

    addPresetName (proper);
    presetNames.sortNatural();
    return target;
}

juce::ValueTree InternalPlugin::getPackPresets()
{
    if (auto* library = sharedData->getLibraryManager())
    {
        const juce::ScopedLock sl (library->getLock());
        std::unordered_set<juce::String> seen;

        for (const auto& entry : presetsTree)
        {
            const auto pack = entry["pack"].toString();

            // insert reports false for a pack already seen: entries in packs A, B, A lead to two
            // library lookups.
            if (pack.isEmpty() || ! seen.insert (pack).second)
                continue;

            library->getPack (getName(), pack).getOrCreateChildWithName ("presets", nullptr);
        }
    }

    // This is a handle to the live tree, not a copy, and the library's lock is no longer held when
    // the caller reads it.
    return packsTree;
}

void InternalPlugin::triggerPresetSearch()
{
    if (isMaster && presetSearcher != nullptr)
        presetSearcher->triggerRescan();
}

bool InternalPlugin::isPresetSearchRunning() const
{
    return presetSearcher != nullptr && presetSearcher->isBusy();
}

//==============================================================================
juce::String InternalPlugin::getQuickLaunchName (int index) const
{
    return juce::isPositiveAndBelow (index, quickLaunchNames.size()) ? quickLaunchNames[index] : juce::String();
}

// The list never gets gaps: with three names, index 0 to 2 replaces, 3 appends, and 4 or a
// negative index is ignored.
void InternalPlugin::setQuickLaunchName (int index, const juce::String& name)
{
    if (juce::isPositiveAndBelow (index, quickLaunchNames.size()))
        quickLaunchNames.set (index, name);
    else if (index == quickLaunchNames.size())
        quickLaunchNames.add (name);
}

void InternalPlugin::addPresetName (const juce::String& properName)
{
    // Names differing only in case count as one. New names go at the end; sorting is left to the
    // caller.
    if (properName.isNotEmpty() && ! presetNames.contains (properName, true))
        presetNames.add (properName);
}
