#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** A reader's view of a published snapshot's data while it is open (the snapshot counts it in
    and out). Never allocates, locks or frees.
*/
template <typename Snapshot, typename Data>
class SnapshotReader
{
public:
    explicit SnapshotReader (const Snapshot& s) noexcept : owner (s), data (s.enterRead()) {}
    ~SnapshotReader()                                   { owner.leaveRead(); }

    const Data& operator*() const noexcept              { return *data; }
    const Data* operator->() const noexcept             { return data; }
    const Data* get() const noexcept                    { return data; }

private:
    const Snapshot& owner;
    const Data* data = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SnapshotReader)
};

//==============================================================================
/** Immutable data that an editing thread replaces as a whole and the audio thread reads as a whole
    (read-copy-update).

    The editing side builds a new object and publish()es it with one atomic pointer store. The audio
    thread opens a Reader at block start and uses that one object for the whole block. A replaced
    object is never freed by the reader: the editing side keeps it until the reader has left the
    block that may still use it (collectGarbage, called on each publish and from the owner's timer).

    Readers nest: one opened while another of the same thread is open reads the outer one's data
    and neither counts itself in nor fences, so a block that holds an outer Reader makes every
    inner one (a voice's, a pass's) cost two plain loads and stores instead of two locked
    operations.

    Threads: one editing thread at a time (owners that edit from several threads serialise their
    edits with a lock of their own); one reading thread at a time, its Readers opened and closed
    in nested order.
*/
template <typename Data>
class PublishedSnapshot
{
public:
    explicit PublishedSnapshot (std::unique_ptr<const Data> initial = std::make_unique<const Data>())
        : current (initial.release()) {}

    ~PublishedSnapshot()
    {
        jassert (reads.load() % 2 == 0);   // nobody may still be reading
        delete current.load();
    }

    //==============================================================================
    /** The audio thread's view of the data for one block. */
    using Reader = SnapshotReader<PublishedSnapshot, Data>;

    Reader read() const noexcept                        { return Reader (*this); }

    //==============================================================================
    /** Editing thread: the current data, to copy and change. Valid until the next publish. */
    const Data& getCurrent() const noexcept             { return *current.load(); }

    /** Editing thread: makes newData the data that readers see from their next Reader on. */
    void publish (std::unique_ptr<const Data> newData)
    {
        jassert (newData != nullptr);
        const auto* previous = current.exchange (newData.release());
        replaced.push_back ({ std::unique_ptr<const Data> (previous), reads.load() });
        collectGarbage();
    }

    /** Editing thread: frees the replaced objects that no reader can still use. */
    void collectGarbage()
    {
        const auto now = reads.load();

        std::erase_if (replaced, [now] (const Replaced& r)
        {
            // Replaced between blocks (even count), or the reader has left that block since.
            return r.readsWhenReplaced % 2 == 0 || now != r.readsWhenReplaced;
        });
    }

    size_t getNumAwaitingRelease() const noexcept       { return replaced.size(); }

private:
    struct Replaced
    {
        std::unique_ptr<const Data> data;
        std::uint64_t readsWhenReplaced;
    };

    friend Reader;

    const Data* enterRead() const noexcept
    {
        // Only the reading thread touches the depth and the held data: relaxed loads and stores.
        const auto depth = openDepth.load (std::memory_order_relaxed);
        openDepth.store (depth + 1, std::memory_order_relaxed);

        if (depth > 0)
            return held.load (std::memory_order_relaxed);

        jassert (reads.load (std::memory_order_relaxed) % 2 == 0);   // one reading thread at a time
        reads.fetch_add (1);                            // odd: reading
        const auto* data = current.load();
        held.store (data, std::memory_order_relaxed);
        return data;
    }

    void leaveRead() const noexcept
    {
        const auto depth = openDepth.load (std::memory_order_relaxed);
        jassert (depth > 0);
        openDepth.store (depth - 1, std::memory_order_relaxed);

        if (depth == 1)
            reads.fetch_add (1);
    }

    std::atomic<const Data*> current;
    mutable std::atomic<std::uint64_t> reads { 0 };     // bumped when the outermost Reader opens and when it closes
    mutable std::atomic<int> openDepth { 0 };           // the reading thread's open Readers
    mutable std::atomic<const Data*> held { nullptr };  // what its outermost Reader took
    std::vector<Replaced> replaced;

    JUCE_DECLARE_NON_COPYABLE (PublishedSnapshot)
};

//==============================================================================
/** A published snapshot that any number of threads read at once (read-copy-update).

    As PublishedSnapshot, but for data read from several threads (the audio thread, the message
    thread, a load/save thread, a host's thread): every Reader counts itself in while it is open.
    A replaced object is freed by collectGarbage() only after it has waited through one whole
    collection and no Reader is open at the second, so a reader that took a plain reference with
    getCurrent() for the length of one call is never left holding a freed object either (the
    owner collects from a message-thread timer, far apart compared with such a call).

    Threads: publish() from one editing thread at a time (owners that edit from several threads
    serialise their edits with a lock of their own, never taken by the audio thread); Readers on
    any thread, nested if need be; collectGarbage() from one thread (the owner's timer).
    Opening and closing a Reader never allocates, locks or frees.
*/
template <typename Data>
class SharedPublishedSnapshot
{
public:
    explicit SharedPublishedSnapshot (std::unique_ptr<const Data> initial = std::make_unique<const Data>())
        : current (initial.release()) {}

    ~SharedPublishedSnapshot()
    {
        jassert (openReaders.load() == 0);
        delete current.load();
    }

    //==============================================================================
    /** One thread's view of the data while it is open. */
    using Reader = SnapshotReader<SharedPublishedSnapshot, Data>;

    Reader read() const noexcept                        { return Reader (*this); }

    /** The current data without counting in: valid for the length of a call (see the class). */
    const Data& getCurrent() const noexcept             { return *current.load(); }

    /** How many times data was published: a reader that keeps something it worked out from the
        data can tell, without reading the data, that it was replaced since. Read it before the
        data: it moves only after the new data is in place.
    */
    std::uint64_t getGeneration() const noexcept        { return generation.load(); }

    //==============================================================================
    /** Editing thread: makes newData what readers see from their next Reader on. */
    void publish (std::unique_ptr<const Data> newData)
    {
        jassert (newData != nullptr);
        std::unique_ptr<const Data> previous (current.exchange (newData.release()));
        generation.fetch_add (1);
        const juce::SpinLock::ScopedLockType sl (replacedLock);
        replaced.push_back (std::move (previous));
    }

    /** Frees what was replaced before the last collection, when no Reader is open now. */
    void collectGarbage()
    {
        std::vector<std::unique_ptr<const Data>> toFree;
        {
            const juce::SpinLock::ScopedLockType sl (replacedLock);

            if (openReaders.load() == 0)
                toFree.swap (ageing);

            if (ageing.empty())
                ageing.swap (replaced);
        }
    }

    size_t getNumAwaitingRelease() const noexcept
    {
        const juce::SpinLock::ScopedLockType sl (replacedLock);
        return replaced.size() + ageing.size();
    }

private:
    friend Reader;

    const Data* enterRead() const noexcept
    {
        openReaders.fetch_add (1);
        return current.load();
    }

    void leaveRead() const noexcept                     { openReaders.fetch_sub (1); }

    std::atomic<const Data*> current;
    std::atomic<std::uint64_t> generation { 0 };
    mutable std::atomic<int> openReaders { 0 };
    mutable juce::SpinLock replacedLock;     // never taken by a Reader
    std::vector<std::unique_ptr<const Data>> replaced, ageing;

    JUCE_DECLARE_NON_COPYABLE (SharedPublishedSnapshot)
};
