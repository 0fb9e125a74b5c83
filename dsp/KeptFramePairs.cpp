#include "dsp/KeptFramePairs.h"

#include "core/dsp/RenderCaches.h"

#include <algorithm>
#include <bit>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define MORVEL_KEPT_PAIRS_SSE2 1
#else
 #define MORVEL_KEPT_PAIRS_SSE2 0
#endif

void KeptFramePairs::prepare (int maxReaders)
{
    numSlots = std::min (maxPairs, std::max (1, maxReaders));
    stored.assign ((size_t) numSlots * (size_t) storedLength, 0.0f);
    slots = {};
}

void KeptFramePairs::forget() noexcept
{
    for (auto& slot : slots)
    {
        slot.frames = {};
        slot.granted = false;
        slot.builtChunks = 0;
        ++slot.generation;
    }
}

int KeptFramePairs::slotFor (const FramePair& frames, int framesLength, bool buildNow, const RunSpan* run) noexcept
{
    if (framesLength != frameLength || ! frames.isSet() || ! RenderCaches::areEnabled())
        return -1;

    auto freeSlot = -1;

    for (int k = 0; k < numSlots; ++k)
    {
        auto& slot = slots[(size_t) k];

        if (slot.frames.isSet() && slot.frames == frames)
        {
            // Frames new in this render are worth a pair only when built for several readers
            // (buildNow), or once they hold for a second render.
            if (! slot.granted && slot.firstSeen == renderCount && ! buildNow)
                return -1;

            slot.granted = true;
            slot.lastUsed = renderCount;
            buildChunks (k, run != nullptr ? chunksReadBy (*run) : allChunks);
            return k;
        }

        // A slot another reader asked for in this render is never taken.
        if (slot.lastUsed != renderCount && (freeSlot < 0 || slot.lastUsed < slots[(size_t) freeSlot].lastUsed))
            freeSlot = k;
    }

    if (freeSlot < 0)
        return -1;

    auto& slot = slots[(size_t) freeSlot];
    slot.frames = frames;
    slot.granted = false;
    slot.builtChunks = 0;
    slot.firstSeen = slot.lastUsed = renderCount;
    ++slot.generation;

    if (! buildNow)
        return -1;

    slot.granted = true;
    buildChunks (freeSlot, run != nullptr ? chunksReadBy (*run) : allChunks);
    return freeSlot;
}

int KeptFramePairs::builtSlotFor (const FramePair& frames) const noexcept
{
    if (! RenderCaches::areEnabled())
        return -1;

    for (int k = 0; k < numSlots; ++k)
        if (slots[(size_t) k].granted && slots[(size_t) k].frames == frames)
            return k;

    return -1;
}

std::uint64_t KeptFramePairs::chunksReadBy (const RunSpan& run) noexcept
{
    if (run.numSamples <= 0)
        return 0;

    // The whole samples the phase moves over (its first fraction included), then the cubic's
    // points around them: one sample before the first index, two after the last.
    constexpr auto fractionMask = (std::uint64_t (1) << 32) - 1;
    const auto moved = (run.phase & fractionMask) + run.step * (std::uint64_t) (run.numSamples - 1);

    if (run.numSamples > frameLength || (moved >> 32) >= (std::uint64_t) frameLength)
        return allChunks;

    const auto first = (int) ((run.phase >> 32) & (std::uint64_t) (frameLength - 1)) - 1;      // may be -1: the last sample
    const auto count = (int) (moved >> 32) + 4;
    const auto wrappedFirst = first & (frameLength - 1);
    const auto numChunks = ((wrappedFirst % chunkLength) + count - 1) / chunkLength + 1;

    if (numChunks >= 64)
        return allChunks;

    return std::rotl ((std::uint64_t (1) << numChunks) - 1, wrappedFirst / chunkLength);
}

void KeptFramePairs::buildChunks (int index, std::uint64_t chunks) noexcept
{
    auto& slot = slots[(size_t) index];
    auto* wrapped = stored.data() + (size_t) index * (size_t) storedLength;

    for (auto missing = chunks & ~slot.builtChunks; missing != 0; missing &= missing - 1)
        buildChunk (slot, wrapped, std::countr_zero (missing));

    slot.builtChunks |= chunks;
}

void KeptFramePairs::buildChunk (Slot& slot, float* wrapped, int chunk) noexcept
{
    // The two level frames, each blended by the frame fraction as every other read blends them,
    // written straight into the wrapped layout (point, difference), four points at a time.
    const auto& frames = slot.frames;
    const auto begin = chunk * chunkLength;
    const auto* __restrict a = frames.lowerLevel[0];
    const auto* __restrict b = frames.lowerLevel[1];
    const auto* __restrict c = frames.upperLevel[0];
    const auto* __restrict d = frames.upperLevel[1];
    const auto f = frames.frameFraction;
    auto* __restrict out = wrapped + 2;      // stored index m holds frame sample m - 1

   #if MORVEL_KEPT_PAIRS_SSE2
    static_assert (chunkLength % 4 == 0);
    const auto fraction = _mm_set1_ps (f);

    for (int n = begin; n < begin + chunkLength; n += 4)
    {
        const auto a4 = _mm_loadu_ps (a + n), c4 = _mm_loadu_ps (c + n);
        const auto lower = _mm_add_ps (a4, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (b + n), a4), fraction));
        const auto upper = _mm_add_ps (c4, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (d + n), c4), fraction));
        const auto difference = _mm_sub_ps (upper, lower);
        _mm_storeu_ps (out + 2 * n, _mm_unpacklo_ps (lower, difference));
        _mm_storeu_ps (out + 2 * n + 4, _mm_unpackhi_ps (lower, difference));
    }
   #else
    (void) a; (void) b; (void) c; (void) d; (void) f;

    for (int n = begin; n < begin + chunkLength; ++n)
    {
        const auto lower = frames.lowerAt (n);
        out[2 * n] = lower;
        out[2 * n + 1] = frames.upperAt (n) - lower;
    }
   #endif

    // The neighbours: the last sample before the frame (with the last chunk), its first three
    // after it (with the first).
    if (chunk == 63)
    {
        wrapped[0] = out[2 * (frameLength - 1)];
        wrapped[1] = out[2 * (frameLength - 1) + 1];
    }

    if (chunk == 0)
        for (int k = 0; k < 6; ++k)
            out[2 * frameLength + k] = out[k];
}
