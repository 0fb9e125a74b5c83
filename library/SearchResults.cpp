/*
 * Merges batches of search results into one tree of packs and keeps a hash index beside it, so a
 * pack or record is found without walking the tree. The index holds ValueTree handles to the same
 * nodes the tree holds, so a change made through either one shows in both, and the two have to be
 * filled and cleared together under the shared lock. Each merge runs in the same order: ask for
 * pack details without the lock, take the lock and add up to batchSize entries, release it, then
 * call the callbacks. Methods ending in "Locked" take no lock themselves and rely on the caller
 * holding it. The copy methods give readers detached trees that later merges can't alter.
 */
#include "library/SearchResults.h"

#include "library/BrowserLibrary.h"

namespace
{
    const juce::Identifier packsId { "packs" }, packId { "pack" }, presetsId { "presets" }, nameId { "name" },
                           idId { "id" }, titleId { "title" }, ownedId { "owned" }, searchTypeId { "searchtype" };

    const juce::String allPack { "All" }, userPack { "User" };

    bool isAudio (const SearchResults::Context& c) noexcept    { return c.kind == 0 || c.kind == 1; }

    /** The library's details of a new pack of the results. */
    juce::ValueTree libraryPackDetails (const juce::String& name, int id, const SearchResults::Context& c)
    {
        // Audio packs fall back to the name when the id is unknown or its record has no
        // properties. For product packs a record found by id is final: if its name or id
        // disagrees, the result is an invalid tree rather than a lookup by name. The name is tried
        // there only when the id finds nothing or is -1.
        if (isAudio (c))
        {
            if (id != -1)
                if (auto byId = BrowserLibrary::getAudioPackByIdCopy (id); byId.isValid() && byId.getNumProperties() > 0)
                    return byId;

            return BrowserLibrary::getAudioPackByNameCopy (name);
        }

        if (id != -1)
        {
            const auto byId = BrowserLibrary::getPackByIdCopy (c.product, id);

            if (byId.isValid())
                return (byId.getNumProperties() > 0 && byId[nameId].toString() == name && (int) byId.getProperty (idId, -1) == id)
                         ? byId : juce::ValueTree();
        }

        return BrowserLibrary::getPackCopy (c.product, name);
    }

    juce::ValueTree librarySearchPackDetails (const juce::String& name, const SearchResults::Context& c)
    {
        return isAudio (c) ? BrowserLibrary::getAudioPackByNameCopy (name) : BrowserLibrary::getPackCopy (c.product, name);
    }

    /** Adds the details' properties, keeping the pack's own name (the results find packs by it). */
    void mergeDetails (juce::ValueTree pack, const juce::ValueTree& details)
    {
        // The pack parameter is a handle taken by value, so the properties set here land on the
        // caller's node. Details overwrite properties of the same name already on the pack, apart
        // from "name", which has to stay equal to the pack's key in the index.
        for (int i = 0; i < details.getNumProperties(); ++i)
            if (const auto p = details.getPropertyName (i); p != nameId)
                pack.setProperty (p, details[p], nullptr);
    }

    juce::String idKey (const juce::ValueTree& record)
    {
        // The key is the id's text, so an id held as the number 7 and one held as "7" match. A
        // record without an id gives an empty key, which addRecordLocked neither looks up nor
        // indexes.
        return record.hasProperty (idId) ? record[idId].toString() : juce::String();
    }

    juce::String nameKey (const juce::ValueTree& record)
    {
        return record[nameId].toString().toLowerCase();
    }
}

//==============================================================================
SearchResults::SearchResults()
    : packDetails (libraryPackDetails),
      searchPackDetails (librarySearchPackDetails)
{
}

juce::CriticalSection& SearchResults::getLock()
{
    // A function-local static is constructed once, on first use, even when several threads arrive
    // together.
    static juce::CriticalSection lock;
    return lock;
}

void SearchResults::clear()
{
    {
        // The index is emptied in the same locked step as the tree. Handles left in it would still
        // point to the removed nodes, and later records would be added to packs no longer in the
        // tree.
        const juce::ScopedLock sl (getLock());
        tree.removeAllChildren (nullptr);
        tree.removeAllProperties (nullptr);
        index.clear();
    }

    changed();
}

void SearchResults::changed()
{
    // Callers release the results lock first, so a callback that waits for another thread can't
    // block one that needs the lock.
    if (onChange != nullptr)
        onChange();
}

//==============================================================================
SearchResults::PackIndex* SearchResults::findPackLocked (const juce::String& name)
{
    const auto found = index.find (name);
    return found != index.end() ? &found->second : nullptr;
}

// Returns the pack's index entry, making the pack when there is none. The details count only for a
// new pack other than "All", so a pack added by another thread since the lookup is kept as it is.
// The returned reference survives later insertions, because an unordered_map doesn't move its
// elements when it grows.
SearchResults::PackIndex& SearchResults::findOrAddPackLocked (const juce::String& name, const juce::ValueTree& details, bool* created)
{
    if (created != nullptr)
        *created = false;

    if (auto* existing = findPackLocked (name))
        return *existing;

    auto packs = tree.getOrCreateChildWithName (packsId, nullptr);
    juce::ValueTree pack (packId);
    pack.setProperty (nameId, name, nullptr);

    if (name == allPack)
        pack.setProperty (idId, -1, nullptr);
    else if (details.isValid())
        mergeDetails (pack, details);

    packs.appendChild (pack, nullptr);

    if (created != nullptr)
        *created = true;

    auto& entry = index[name];
    entry.pack = pack;
    return entry;
}

void SearchResults::addRecordLocked (PackIndex& pack, const juce::ValueTree& record, bool replace, bool matchNames)
{
    // The "presets" child is made with the first record, so a pack known only by its own record
    // has none and counts zero results.
    if (! pack.presets.isValid())
        pack.presets = pack.pack.getOrCreateChildWithName (presetsId, nullptr);

    const auto id = idKey (record);
    juce::ValueTree found;

    if (id.isNotEmpty())
        if (const auto i = pack.byId.find (id); i != pack.byId.end())
            found = i->second;

    // The name is tried whenever the id finds nothing, even if the record has an id: with
    // matchNames, a new record with id 9 named "Warm Pad" matches a present one with id 5 named
    // "warm pad". Clips pass false, so clips sharing a name but not an id stay separate.
    if (! found.isValid() && matchNames && record.hasProperty (nameId))
        if (const auto n = pack.byName.find (nameKey (record)); n != pack.byName.end())
            found = n->second;

    if (found.isValid())
    {
        // The node is overwritten in place rather than exchanged, so the handles in byId and
        // byName still refer to it. Properties and children the new record lacks are removed.
        if (replace)
            found.copyPropertiesAndChildrenFrom (record, nullptr);

        return;
    }

    // A ValueTree node can have only one parent, and the same record goes both to its pack and to
    // "All", so each place gets its own copy.
    auto copy = record.createCopy();
    pack.presets.appendChild (copy, nullptr);

    if (id.isNotEmpty())
        pack.byId.emplace (id, copy);

    // emplace keeps an existing key, so among records with equal names the first one added stays
    // the one found by name.
    if (record.hasProperty (nameId))
        pack.byName.emplace (nameKey (record), copy);
}

SearchResults::PackDetails SearchResults::detailsOfNewPacks (const juce::Array<Entry>& entries, int start, int end,
                                                            const Context& context)
{
    juce::StringArray names;
    {
        const juce::ScopedLock sl (getLock());

        for (int i = start; i < end; ++i)
        {
            const auto name = entries.getReference (i).pack.isNotEmpty() ? entries.getReference (i).pack : userPack;

            if (findPackLocked (name) == nullptr)
                names.addIfNotAlreadyThere (name);
        }
    }

    PackDetails details;

    // An invalid tree stands for "no details"; a pack made with it starts with just its name.
    for (const auto& name : names)
        details[name] = packDetails != nullptr ? packDetails (name, -1, context) : juce::ValueTree();

    return details;
}

//==============================================================================
void SearchResults::addPresetResults (const juce::Array<Entry>& entries, bool replace, const Context& context,
                                      const std::atomic<bool>* stop)
{
    // With batchSize 64, 150 entries are merged as 0 to 63, 64 to 127 and 128 to 149, and the lock
    // is free between batches for readers.
    for (int start = 0; start < entries.size(); start += batchSize)
    {
        if (stop != nullptr && stop->load())
            return;

        const auto end = juce::jmin (entries.size(), start + batchSize);
        auto details = detailsOfNewPacks (entries, start, end, context);

        {
            const juce::ScopedLock sl (getLock());

            // Asked again under the lock: a search that clears the results first asks this one
            // to stop, so a batch of the old words never lands after the clear.
            if (stop != nullptr && stop->load())
                return;

            for (int i = start; i < end; ++i)
            {
                const auto& entry = entries.getReference (i);
                const auto name = entry.pack.isNotEmpty() ? entry.pack : userPack;
                auto& all = findOrAddPackLocked (allPack, {});
                // For a pack that was already present, details has no entry, and the subscript
                // yields an invalid tree that findOrAddPackLocked ignores.
                auto& pack = findOrAddPackLocked (name, details[name]);
                addRecordLocked (pack, entry.record, replace, true);

                // An entry whose pack is itself "All" gets the same index entry twice and is added
                // once.
                if (&pack != &all)
                    addRecordLocked (all, entry.record, replace, true);
            }
        }

        changed();
    }
}

void SearchResults::addClipResults (const juce::ValueTree& clips, const Context& context)
{
    juce::Array<Entry> entries;

    for (const auto& clip : clips)
        entries.add ({ clip.getProperty ("pack", userPack).toString(), clip });

    {
        const juce::ScopedLock sl (getLock());
        // Set before the first batch, so a reader called back by onChange already sees a clip
        // search.
        tree.setProperty (searchTypeId, "clips", nullptr);
    }

    for (int start = 0; start < entries.size(); start += batchSize)
    {
        const auto end = juce::jmin (entries.size(), start + batchSize);
        auto details = detailsOfNewPacks (entries, start, end, context);

        juce::Array<juce::ValueTree> withoutProducer;
        {
            const juce::ScopedLock sl (getLock());

            for (int i = start; i < end; ++i)
            {
                const auto& entry = entries.getReference (i);
                const auto name = entry.pack.isNotEmpty() ? entry.pack : userPack;

                if (findPackLocked (allPack) == nullptr)
                {
                    // The clips' "All" carries no id.
                    auto& all = findOrAddPackLocked (allPack, {});
                    all.pack.removeProperty (idId, nullptr);
                }

                bool created = false;
                auto& pack = findOrAddPackLocked (name, details[name], &created);

                // Copied before any record is added and handed over after the lock is released, so
                // the callback gets the pack's properties on a tree of its own.
                if (created && ! pack.pack.hasProperty ("producer"))
                    withoutProducer.add (pack.pack.createCopy());

                addRecordLocked (pack, entry.record, false, false);

                // The lookup can't return null here: "All" was made above if it was missing, and
                // the lock has been held since.
                if (name != allPack)
                    addRecordLocked (*findPackLocked (allPack), entry.record, false, false);
            }
        }

        if (onClipPackWithoutProducer != nullptr)
            for (const auto& p : withoutProducer)
                onClipPackWithoutProducer (p);

        changed();
    }
}

void SearchResults::addPackResults (const juce::Array<juce::ValueTree>& packs, const Context& context,
                                    const std::atomic<bool>* stop)
{
    for (int start = 0; start < packs.size(); start += batchSize)
    {
        if (stop != nullptr && stop->load())
            return;

        const auto end = juce::jmin (packs.size(), start + batchSize);
        juce::Array<juce::ValueTree> details;

        // One element is added per record, even for a nameless one, so that details stays aligned
        // with the batch: in the batch starting at 64, record 70 uses element 6.
        for (int i = start; i < end; ++i)
            details.add (searchPackDetails != nullptr ? searchPackDetails (packs.getReference (i)[nameId].toString(), context)
                                                      : juce::ValueTree());

        {
            const juce::ScopedLock sl (getLock());

            if (stop != nullptr && stop->load())
                return;

            for (int i = start; i < end; ++i)
            {
                const auto& record = packs.getReference (i);
                const auto name = record[nameId].toString();

                if (name.isEmpty())
                    continue;

                auto& pack = findOrAddPackLocked (name, {});
                // copyPropertiesFrom also removes properties the record lacks, so the library's
                // details have to be merged after it or they would be lost. Where both have a
                // property, the library's value wins, except for "name". The pack's "presets"
                // child is untouched.
                pack.pack.copyPropertiesFrom (record, nullptr);

                if (const auto& d = details.getReference (i - start); d.isValid())
                    mergeDetails (pack.pack, d);
            }
        }

        changed();
    }
}

bool SearchResults::applyPackRecord (const juce::ValueTree& reply)
{
    bool found = false;
    {
        const juce::ScopedLock sl (getLock());

        if (auto* pack = findPackLocked (reply[nameId].toString()))
        {
            // The pack was found by the reply's own name, so overwriting the properties leaves the
            // name equal to its index key.
            pack->pack.copyPropertiesFrom (reply, nullptr);
            found = true;
        }
    }

    if (found)
        changed();

    return found;
}

juce::Array<juce::ValueTree> SearchResults::markOwned (int id)
{
    juce::Array<juce::ValueTree> marked;
    const auto key = juce::String (id);
    {
        const juce::ScopedLock sl (getLock());

        // Every pack is visited because a record and its twin in "All" are separate nodes. An id
        // held by one pack and by "All" therefore gives two marked copies.
        for (auto& [name, pack] : index)
        {
            if (const auto i = pack.byId.find (key); i != pack.byId.end())
            {
                i->second.setProperty (ownedId, true, nullptr);
                marked.add (i->second.createCopy());
            }
        }
    }

    if (! marked.isEmpty())
        changed();

    return marked;
}

//==============================================================================
juce::Array<juce::ValueTree> SearchResults::copyPacks (int maxCount) const
{
    juce::Array<juce::ValueTree> copies;
    const juce::ScopedLock sl (getLock());

    for (const auto& pack : tree.getChildWithName (packsId))
    {
        // The limit is tested against the copies made, so packs skipped for having no name don't
        // use it up.
        if (copies.size() >= maxCount)
            break;

        if (! pack.hasProperty (nameId))
            continue;

        juce::ValueTree copy (packId);
        copy.copyPropertiesFrom (pack, nullptr);
        copy.setProperty ("result_count", pack.getChildWithName (presetsId).getNumChildren(), nullptr);
        copies.add (copy);
    }

    return copies;
}

int SearchResults::getNumPacks() const
{
    const juce::ScopedLock sl (getLock());
    return tree.getChildWithName (packsId).getNumChildren();
}

juce::ValueTree SearchResults::copyPresetsOf (const juce::String& packName) const
{
    const juce::ScopedLock sl (getLock());

    // A pack without records has no valid "presets" handle and gives an invalid tree, the same
    // answer as for an unknown pack.
    if (const auto found = index.find (packName); found != index.end() && found->second.presets.isValid())
        return found->second.presets.createCopy();

    return {};
}

juce::ValueTree SearchResults::copyPack (const juce::String& packName) const
{
    const juce::ScopedLock sl (getLock());

    if (const auto found = index.find (packName); found != index.end())
    {
        // A fresh node takes the properties alone, which spares copying the pack's records while
        // the lock is held.
        juce::ValueTree copy (packId);
        copy.copyPropertiesFrom (found->second.pack, nullptr);
        return copy;
    }

    return {};
}

bool SearchResults::isClipSearch() const
{
    const juce::ScopedLock sl (getLock());
    return tree[searchTypeId].toString() == "clips";
}
