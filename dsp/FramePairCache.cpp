#include "dsp/FramePairCache.h"

#include "core/dsp/RenderCaches.h"

#include <algorithm>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define MORVEL_PAIR_CACHE_SSE2 1
#else
 #define MORVEL_PAIR_CACHE_SSE2 0
#endif

void FramePairCache::prepare (int maxReaders)
{
    numSlots = std::min (maxPairs, std::max (1, maxReaders));
    stored.assign ((size_t) numSlots * (size_t) storedLength, 0.0f);
    slots = {};
}

void FramePairCache::forget() noexcept
{
    for (auto& slot : slots)
    {
        slot.frames = {};
        slot.built = false;
        ++slot.generation;
    }
}

int FramePairCache::slotFor (const FramePair& frames, int framesLength, bool buildNow) noexcept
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
            if (! slot.built && slot.firstSeen == renderCount && ! buildNow)
                return -1;

            if (! slot.built)
                build (k);

            slot.lastUsed = renderCount;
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
    slot.built = false;
    slot.firstSeen = slot.lastUsed = renderCount;
    ++slot.generation;

    if (! buildNow)
        return -1;

    build (freeSlot);
    return freeSlot;
}

int FramePairCache::builtSlotFor (const FramePair& frames) const noexcept
{
    if (! RenderCaches::areEnabled())
        return -1;

    for (int k = 0; k < numSlots; ++k)
        if (slots[(size_t) k].built && slots[(size_t) k].frames == frames)
            return k;

    return -1;
}

void FramePairCache::build (int index) noexcept
{
    // The two level frames, each blended by the frame fraction as every other read blends them,
    // written straight into the wrapped layout (point, difference), four points at a time.
    auto& slot = slots[(size_t) index];
    const auto frames = slot.frames;
    auto* wrapped = stored.data() + (size_t) index * (size_t) storedLength;
    const auto* __restrict a = frames.lowerLevel[0];
    const auto* __restrict b = frames.lowerLevel[1];
    const auto* __restrict c = frames.upperLevel[0];
    const auto* __restrict d = frames.upperLevel[1];
    const auto f = frames.frameFraction;
    auto* __restrict out = wrapped + 2;      // stored index m holds frame sample m - 1

   #if MORVEL_PAIR_CACHE_SSE2
    static_assert (frameLength % 4 == 0);
    const auto fraction = _mm_set1_ps (f);

    for (int n = 0; n < frameLength; n += 4)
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

    for (int n = 0; n < frameLength; ++n)
    {
        const auto lower = frames.lowerAt (n);
        out[2 * n] = lower;
        out[2 * n + 1] = frames.upperAt (n) - lower;
    }
   #endif

    // The neighbours: the last sample before the frame, its first three after it.
    wrapped[0] = out[2 * (frameLength - 1)];
    wrapped[1] = out[2 * (frameLength - 1) + 1];

    for (int k = 0; k < 6; ++k)
        out[2 * frameLength + k] = out[k];

    slot.built = true;
}
