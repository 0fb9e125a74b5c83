#pragma once

#include "dsp/WavetableGrid.h"
#include "dsp/WrappedFrameReader.h"

#include <array>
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

    /** The whole input of a kept pair: the same four frames and the same fraction. */
    bool operator== (const FramePair&) const = default;

private:
    float lerp (float from, float to) const noexcept    { return from + (to - from) * frameFraction; }
};

//==============================================================================
/** The pairs of level frames an oscillator keeps for its unison voices: each is built once (the
    frames blended, stored for WrappedFrameReader) and read by every voice whose taps have the same
    four frames and fraction, each with its own level fraction, for as long as it stays kept.

    A slot is identified by its index while its generation holds: the generation moves on whenever
    the slot takes other frames, so a reader that noted (slot, generation) knows whether its pair is
    still there. Within one render (between startRender() calls) a slot that a reader asked for is
    never given to other frames.

    A pair is blended in chunks of 32 samples as its readers need them: a slot handed out for a
    run (RunSpan) blends only the chunks the run reads, the rest follow when later runs read them,
    so a position moving every block costs what the block's voices read, not a whole frame each.
    Every chunk is blended exactly as a whole frame would be.

    With RenderCaches off nothing is kept: every look-up finds nothing.

    Threads: prepare() allocates (message thread, before audio); everything else runs on the
    audio thread and never allocates or locks.
*/
class KeptFramePairs
{
public:
    static constexpr int maxPairs = 4;
    static constexpr int frameLength = WavetableGrid::defaultSamplesPerFrame;     // the only length kept
    static constexpr int storedLength = WrappedFrameReader::storedLength (frameLength);
    static constexpr int chunkLength = frameLength / 64;                          // one bit of a slot's chunk mask each

    /** What one run reads: numSamples samples from a 32.32 phase (in frame samples) at a fixed step. */
    struct RunSpan
    {
        std::uint64_t phase = 0, step = 0;
        int numSamples = 0;
    };

    /** Room for as many pairs as readers (at most maxPairs): a reader reads one pair at a time. */
    void prepare (int maxReaders);

    /** Drops every pair (a new table): every slot's generation moves on. */
    void forget() noexcept;

    /** A new render call begins. */
    void startRender() noexcept                              { ++renderCount; }

    /** The slot kept for these frames (of frameLength samples), marked as used in this render:
        built if it was asked for in an earlier render as well, or at once with buildNow. -1 when
        the frames are new and not to be built now (they are noted, when a slot is free), when no
        slot is free, when frameLength is not the kept length, or with the caches off. Given a
        run, only what the run reads is built (buildRun); otherwise the whole pair.
    */
    int slotFor (const FramePair& frames, int framesLength, bool buildNow, const RunSpan* run = nullptr) noexcept;

    /** Builds what a run reads of a slot that slotFor or builtSlotFor handed out, if not built yet. */
    void buildRun (int slot, const RunSpan& run) noexcept    { buildChunks (slot, chunksReadBy (run)); }

    /** The slot whose pair is (being) built from these frames, or -1 (also with the caches off):
        before reading, a caller builds what it reads with buildRun.
    */
    int builtSlotFor (const FramePair& frames) const noexcept;

    const float* storage (int slot) const noexcept           { return stored.data() + (size_t) slot * (size_t) storedLength; }
    std::uint64_t generationOf (int slot) const noexcept     { return slots[(size_t) slot].generation; }
    bool holds (int slot, std::uint64_t generation) const noexcept
    {
        return slot >= 0 && slot < numSlots && slots[(size_t) slot].generation == generation;
    }

    /** Keeps a slot from being given to other frames in this render. */
    void markUsed (int slot) noexcept                        { slots[(size_t) slot].lastUsed = renderCount; }

private:
    struct Slot
    {
        FramePair frames;                                    // what it is (or is to be) built from
        std::uint64_t generation = 0;
        std::uint64_t firstSeen = 0, lastUsed = 0;           // render calls
        std::uint64_t builtChunks = 0;                       // bit k: samples [k chunkLength, (k + 1) chunkLength) blended
        bool granted = false;                                // handed out to readers: blended as they read
    };

    static constexpr std::uint64_t allChunks = ~std::uint64_t (0);

    /** The chunks a run reads: its samples' cubic points, one before each and two after. */
    static std::uint64_t chunksReadBy (const RunSpan& run) noexcept;
    void buildChunks (int slot, std::uint64_t chunks) noexcept;
    void buildChunk (Slot& slot, float* wrapped, int chunk) noexcept;

    std::array<Slot, maxPairs> slots {};
    int numSlots = 1;
    std::uint64_t renderCount = 1;
    std::vector<float> stored;                               // numSlots pairs, wrapped
};
