#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <unordered_map>

/** The browser's "results" tree and the merging of search results into it.

    "results" holds a child "packs" with one "pack" per pack (at least "name"); a pack that holds
    results has a child "presets" with one record per preset or clip. The pack "All" collects
    every preset and clip; records without a pack go to the pack "User". Nothing is sorted: packs
    and records stay in the order they were added. The property "searchtype" is "clips" once clip
    results arrived.

    Every change happens under the results lock (one for all pages), in short batches: the
    library is asked for pack details before a batch takes the lock, and nothing here waits for
    another lock while holding it. Readers on the message thread take the lock only to copy what
    they show. After each batch onChange is called, outside the lock.

    Threads: any; the merging runs on the page's worker threads.
*/
class SearchResults
{
public:
    /** What a merge needs to know of its page: the product and the kind of search (2 and 3
        presets and preset packs, 0 and 1 clips and clip packs).
    */
    struct Context
    {
        juce::String product;
        int kind = 2;
    };

    SearchResults();

    /** The results lock, shared by every page. */
    static juce::CriticalSection& getLock();

    /** The tree itself: read or change it only under the results lock. */
    juce::ValueTree& getTree() noexcept                        { return tree; }

    /** Removes every pack, record and property. */
    void clear();

    //==============================================================================
    /** One preset or clip with the pack it goes to. */
    struct Entry
    {
        juce::String pack;
        juce::ValueTree record;
    };

    /** Merges presets: each goes to its pack and to "All" ("id" -1), found there by "id", then
        by "name" ignoring case; a found record takes the new one's properties and children only
        with replace, a new one is appended as a copy. New packs take the library's details.
        Stops between batches when stop is set.
    */
    void addPresetResults (const juce::Array<Entry>& entries, bool replace, const Context& context,
                           const std::atomic<bool>* stop = nullptr);

    /** Merges clips (a reply's "clips" child): like presets, but a clip already present by "id"
        is left as it is; marks the results as clips.
    */
    void addClipResults (const juce::ValueTree& clips, const Context& context);

    /** Merges pack records: each is found by "name" (or appended) and takes the record's
        properties, then the library's details of that pack.
    */
    void addPackResults (const juce::Array<juce::ValueTree>& packs, const Context& context,
                         const std::atomic<bool>* stop = nullptr);

    /** A store reply describing one pack: when "results" has a pack of that name it takes the
        reply's properties. Returns whether it had one.
    */
    bool applyPackRecord (const juce::ValueTree& reply);

    /** Marks every record whose "id" is the given one as owned; returns the marked records
        (copies), so that the caller can ask the store for them again.
    */
    juce::Array<juce::ValueTree> markOwned (int id);

    //==============================================================================
    /** Copies for the message thread: the first maxCount packs (properties only, with the
        number of their records as "result_count"), and the records of one pack.
    */
    juce::Array<juce::ValueTree> copyPacks (int maxCount) const;
    int getNumPacks() const;
    juce::ValueTree copyPresetsOf (const juce::String& packName) const;
    juce::ValueTree copyPack (const juce::String& packName) const;
    bool isClipSearch() const;

    /** Called after each merged batch (outside the lock), from the merging thread. */
    std::function<void()> onChange;

    /** Called outside the lock for each new clip pack without a producer, so that its page can
        ask the store for the pack's record.
    */
    std::function<void (const juce::ValueTree& pack)> onClipPackWithoutProducer;

    /** The library's details of a pack, looked up before a batch takes the lock. Replaceable
        (tests and benchmarks use a bare lookup); by default the content library's.
    */
    std::function<juce::ValueTree (const juce::String& name, int id, const Context&)> packDetails;

    /** How the library is asked when a search pack arrives (by name only). */
    std::function<juce::ValueTree (const juce::String& name, const Context&)> searchPackDetails;

    static constexpr int batchSize = 64;

private:
    struct StringHash { size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); } };

    struct PackIndex
    {
        juce::ValueTree pack, presets;
        std::unordered_map<juce::String, juce::ValueTree, StringHash> byId, byName;
    };

    PackIndex* findPackLocked (const juce::String& name);
    PackIndex& findOrAddPackLocked (const juce::String& name, const juce::ValueTree& details, bool* created = nullptr);
    void addRecordLocked (PackIndex& pack, const juce::ValueTree& record, bool replace, bool matchNames);
    using PackDetails = std::unordered_map<juce::String, juce::ValueTree, StringHash>;

    /** The library's details of the packs in entries [start, end) that the results do not hold
        yet: the names are taken under the results lock, the library is asked outside it.
    */
    PackDetails detailsOfNewPacks (const juce::Array<Entry>& entries, int start, int end, const Context& context);
    void changed();

    juce::ValueTree tree { "results" };
    std::unordered_map<juce::String, PackIndex, StringHash> index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchResults)
};
