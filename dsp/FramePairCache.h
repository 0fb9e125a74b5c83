#pragma once

#include "dsp/IncrementOctaves.h"
#include "dsp/WavetableGrid.h"
#include "dsp/WrappedFrameReader.h"

#include <cstdint>
#include <vector>

/** Four frames of a wavetable around a table position: the frames below and above it at a lower
    and at an upper band-limit level, and the fraction between the two frames. Blended by that
    fraction they give a pair of level frames, which a reader blends by its own level fraction.
*/
struct FramePair
{
    const float* lowerLevel[2] {};
    const float* upperLevel[2] {};
    float frameFraction = 0.0f;

    bool isSet() const noexcept                     { return lowerLevel[0] != nullptr; }

    /** The lower (upper) level frame's sample at index: its two frames blended by the fraction. */
    float lowerAt (int index) const noexcept        { return lerp (lowerLevel[0][index], lowerLevel[1][index]); }
    float upperAt (int index) const noexcept        { return lerp (upperLevel[0][index], upperLevel[1][index]); }

    /** The whole input of a cached pair: the same four frames and the same fraction. */
    bool operator== (const FramePair&) const = default;

private:
    float lerp (float from, float to) const noexcept    { return from + (to - from) * frameFraction; }
};

//==============================================================================
/** The cache of level-frame pairs an oscillator's unison voices share: each is blended once (the
    frames blended, stored for WrappedFrameReader) and read by every voice whose taps have the same
    four frames and fraction, each with its own level fraction, for as long as it stays cached.

    A slot's samples are blended as reads ask for them, a span of frameLength / numSpans samples at
    a time: a pair that the position moves on from after one block (an LFO on the position) costs
    only the spans its voices read in that block, and a held pair fills in as its voices go round.
    A run gets its pair through pairFor(), which blends what the run will read first; wholePair()
    blends the rest (reads that may land anywhere in the frame). Blending a span is the same
    arithmetic whichever way and whenever it happens, so the samples are the same bit for bit.

    A slot is identified by its index while its generation stays: the generation changes whenever
    the slot takes other frames, so a reader that noted (slot, generation) knows whether its pair is
    still there. Within one render (between startRender() calls) a slot that a reader asked for is
    never given to other frames.

    With RenderCaches off nothing is cached: every look-up misses.

    An oscillator keeps a cache of its own, or reads one that all the oscillators of an instrument
    share (prepared with room for their pairs): a chord's voices then read the same few pairs
    instead of a copy each, and those stay in the processor's caches from one block to the next.
    Readers that share a cache take turns (one render at a time, on one thread).

    Threads: prepare() allocates (message thread, before audio); everything else runs on the
    audio thread and never allocates or locks.
*/
class FramePairCache
{
public:
    static constexpr int maxPairs = 4;                                            // in an oscillator's own cache
    static constexpr int frameLength = WavetableGrid::defaultSamplesPerFrame;     // the only length cached
    static constexpr int storedLength = WrappedFrameReader::storedLength (frameLength);
    static constexpr int numSpans = 64;                                           // one bit each in a slot
    static constexpr int spanLength = frameLength / numSpans;

    /** Room for as many pairs as readers (at most mostPairs): a reader reads one pair at a time. */
    void prepare (int maxReaders, int mostPairs = maxPairs);

    /** Frees every pair and its storage: until prepared again, every look-up misses. */
    void release();

    /** The pairs it has room for (0 once released). */
    int getNumSlots() const noexcept                         { return numSlots; }

    /** Drops every pair (a new table): every slot's generation changes. */
    void forget() noexcept;

    /** A new render call begins. */
    void startRender() noexcept                              { ++renderCount; }

    /** The slot cached for these frames (of frameLength samples), marked as used in this render:
        given to them if they were asked for in an earlier render as well, or at once with takeNow.
        -1 when the frames are new and not to be taken now (they are noted, when a slot is free),
        when no slot is free, when frameLength is not the cached length, or with the caches off.
    */
    int slotFor (const FramePair& frames, int framesLength, bool takeNow) noexcept;

    /** The slot given to these frames, or -1 (also with the caches off). */
    int builtSlotFor (const FramePair& frames) const noexcept;

    /** The stored pair of a slot, with every sample that a run of length samples (length >= 1)
        from phase at step (32.32, as WrappedFrameReader reads them) reads blended.
    */
    const float* pairFor (int slot, std::uint64_t phase, std::uint64_t step, int length) noexcept;

    /** The stored pair of a slot, every sample of it blended. */
    const float* wholePair (int slot) noexcept;

    /** The stored pair of a slot with the given spans blended (see spansRead()): the runs of
        several readers of one pair blended in one pass.
    */
    const float* blendSpans (int slot, std::uint64_t spans) noexcept     { return blend (slot, spans); }

    /** Where a slot's pair is stored, blended or not: what a reader reads once the spans it
        reads are blended.
    */
    const float* storedPair (int slot) const noexcept
    {
        return stored.data() + (size_t) slot * (size_t) storedLength;
    }

    /** The spans that a run of length samples (length >= 1) from phase at step (32.32) reads. */
    static std::uint64_t spansRead (std::uint64_t phase, std::uint64_t step, int length) noexcept;

    /** The stored pair of a slot when every sample of it is blended already (a held pair whose
        readers have gone all round: any run reads it as pairFor() gives it), or null.
    */
    const float* blendedPair (int slot) const noexcept
    {
        return slots[(size_t) slot].blendedSpans == allSpans ? stored.data() + (size_t) slot * (size_t) storedLength : nullptr;
    }

    /** Counts every change of what the slots hold: a slot given other frames (or given them to
        read), or every pair dropped. While the count stays, every slot holds the frames it held,
        blended at least as far as it was.
    */
    std::uint64_t getNumChanges() const noexcept            { return numChanges; }

    std::uint64_t generationOf (int slot) const noexcept     { return slots[(size_t) slot].generation; }
    bool stillHas (int slot, std::uint64_t generation) const noexcept
    {
        return slot >= 0 && slot < numSlots && slots[(size_t) slot].generation == generation;
    }

    /** Keeps a slot from being given to other frames in this render. */
    void markUsed (int slot) noexcept                        { use (slot); }

    /** The octaves of the unison voices' increments, kept for the readers that take turns here. */
    IncrementOctaves& incrementOctaves() noexcept            { return octaves; }

    /** The spans of frame samples [first, first + count) (count >= 1, read as a cycle), one bit each. */
    static std::uint64_t spansOf (int first, int count) noexcept;

private:
    static constexpr std::uint64_t allSpans = ~std::uint64_t (0);
    static_assert (numSpans == 64 && frameLength % (8 * numSpans) == 0);

    struct Slot
    {
        FramePair frames;                                    // what it is (or is to be) blended from
        std::uint64_t generation = 0;
        std::uint64_t firstSeen = 0;                         // the render call that first asked for them
        bool given = false;                                  // the slot holds these frames for reading
        std::uint64_t blendedSpans = 0;                      // which spans of them are blended
    };

    void give (int slot) noexcept;
    const float* blend (int slot, std::uint64_t spans) noexcept;
    float* storage (int slot) noexcept                       { return stored.data() + (size_t) slot * (size_t) storedLength; }

    int findSlot (const FramePair& frames) const noexcept;
    static std::uint64_t keyOf (const FramePair& frames) noexcept;

    /** Marks a slot as used in this render: the latest in the order of use. */
    void use (int slot) noexcept
    {
        lastUses[(size_t) slot] = renderCount;

        auto* const links = useOrder.data() + 1;
        auto& ends = links[ringEnds];

        if (slot == ends.earlier)
            return;

        // Out of its place in the order, in again as the latest: the ring's ends stand in for
        // the missing neighbours of the earliest and the latest, so nothing is tested on the way.
        const auto link = links[slot];
        links[link.earlier].later = link.later;
        links[link.later].earlier = link.earlier;
        const auto last = ends.earlier;
        links[slot] = { last, ringEnds };
        links[last].later = slot;
        ends.earlier = slot;
    }

    /** Every slot in the order of use (the first one used longest ago), and an empty index. */
    void arrangeSlots() noexcept;
    std::size_t placeOf (std::uint64_t key) const noexcept   { return (std::size_t) ((key * 0x9e3779b97f4a7c15ull) >> 32) & placeMask; }
    /** Enters a slot's key (not 0) into the index, or takes it out. */
    void enterKey (int slot) noexcept;
    void removeKey (int slot) noexcept;

    // Beside the slots, what a look-up scans: each slot's key (0: no frames) and the render
    // call that last used it.
    std::vector<Slot> slots = std::vector<Slot> ((size_t) maxPairs);
    std::vector<std::uint64_t> keys = std::vector<std::uint64_t> ((size_t) maxPairs);
    std::vector<std::uint64_t> lastUses = std::vector<std::uint64_t> ((size_t) maxPairs);
    int numSlots = 1;
    mutable int lastFound = 0;                               // the readers of one render mostly ask for one pair

    // An index of the keys (open addressing, at most half full: a slot's place, or -1), so that
    // a look-up, found or not, reads a few places instead of every slot; and the slots in the
    // order of use, so that a slot for new frames is the earliest one without a scan.
    std::vector<int> places = std::vector<int> (4, -1);
    std::size_t placeMask = 3;

    // The order of use as a ring: each slot's neighbours, the one used before it and the one
    // after it, slot k's at index k + 1, and at index 0 the ring's ends (slot ringEnds), whose
    // later is the earliest slot and whose earlier the latest.
    struct UseLink
    {
        int earlier = 0, later = 0;
    };

    static constexpr int ringEnds = -1;
    std::vector<UseLink> useOrder { { 0, 0 }, { ringEnds, ringEnds } };      // the one slot there is until prepared
    std::uint64_t renderCount = 1;
    std::uint64_t numChanges = 0;
    std::vector<float> stored;                               // numSlots pairs, wrapped
    IncrementOctaves octaves;
};
