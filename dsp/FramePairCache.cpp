#include "dsp/FramePairCache.h"

#include "core/dsp/RenderCaches.h"

#include <algorithm>
#include <bit>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define MORVEL_PAIR_CACHE_SSE2 1
#else
 #define MORVEL_PAIR_CACHE_SSE2 0
#endif

#if (defined (__GNUC__) || defined (__clang__)) && (defined (__x86_64__) || defined (__i386__))
 #include <immintrin.h>
 #define MORVEL_PAIR_CACHE_AVX2 1
 // AVX2 only, never FMA: a fused multiply-add would round differently from the scalar blend.
 #define MORVEL_PAIR_CACHE_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#else
 #define MORVEL_PAIR_CACHE_AVX2 0
#endif

namespace frame_pair_cache
{
namespace
{
    /** Frame samples [from, from + count) of a pair blended by its frame fraction into the wrapped
        layout (point, difference), out pointing at stored index 1 (frame sample 0). count is a
        multiple of eight.
    */
    struct SpanBlend
    {
        const float* a;          // the lower level's two frames
        const float* b;
        const float* c;          // the upper level's
        const float* d;
        float fraction;
        float* out;
    };

    [[maybe_unused]] void blendPlainly (const SpanBlend& s, int from, int count) noexcept
    {
        for (int n = from; n < from + count; ++n)
        {
            const auto lower = s.a[n] + (s.b[n] - s.a[n]) * s.fraction;
            s.out[2 * n] = lower;
            s.out[2 * n + 1] = (s.c[n] + (s.d[n] - s.c[n]) * s.fraction) - lower;
        }
    }

   #if MORVEL_PAIR_CACHE_SSE2
    void blendInFourLanes (const SpanBlend& s, int from, int count) noexcept
    {
        const auto* const a = s.a;          // in registers, as in blendInEightLanes
        const auto* const b = s.b;
        const auto* const c = s.c;
        const auto* const d = s.d;
        auto* const out = s.out;
        const auto fraction = _mm_set1_ps (s.fraction);

        for (int n = from; n < from + count; n += 4)
        {
            const auto a4 = _mm_loadu_ps (a + n), c4 = _mm_loadu_ps (c + n);
            const auto lower = _mm_add_ps (a4, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (b + n), a4), fraction));
            const auto upper = _mm_add_ps (c4, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (d + n), c4), fraction));
            const auto difference = _mm_sub_ps (upper, lower);
            _mm_storeu_ps (out + 2 * n, _mm_unpacklo_ps (lower, difference));
            _mm_storeu_ps (out + 2 * n + 4, _mm_unpackhi_ps (lower, difference));
        }
    }
   #endif

   #if MORVEL_PAIR_CACHE_AVX2
    MORVEL_PAIR_CACHE_AVX2_FUNCTION void blendInEightLanes (const SpanBlend& s, int from, int count) noexcept
    {
        // The frames and the output in registers: a store through out could otherwise be the
        // span's own pointers, read again on every pass.
        const auto* const a = s.a;
        const auto* const b = s.b;
        const auto* const c = s.c;
        const auto* const d = s.d;
        auto* const out = s.out;
        const auto fraction = _mm256_set1_ps (s.fraction);

        for (int n = from; n < from + count; n += 8)
        {
            const auto a8 = _mm256_loadu_ps (a + n), c8 = _mm256_loadu_ps (c + n);
            const auto lower = _mm256_add_ps (a8, _mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (b + n), a8), fraction));
            const auto upper = _mm256_add_ps (c8, _mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (d + n), c8), fraction));
            const auto difference = _mm256_sub_ps (upper, lower);

            // Interleaved within each half (samples 0, 1, 4, 5 | 2, 3, 6, 7), then put in order.
            const auto low = _mm256_unpacklo_ps (lower, difference), high = _mm256_unpackhi_ps (lower, difference);
            _mm256_storeu_ps (out + 2 * n, _mm256_permute2f128_ps (low, high, 0x20));
            _mm256_storeu_ps (out + 2 * n + 8, _mm256_permute2f128_ps (low, high, 0x31));
        }
    }
   #endif

    void blendSamples (const SpanBlend& s, int from, int count) noexcept
    {
       #if MORVEL_PAIR_CACHE_AVX2
        if (WrappedFrameReader::hasWideVectors())
            return blendInEightLanes (s, from, count);
       #endif

       #if MORVEL_PAIR_CACHE_SSE2
        blendInFourLanes (s, from, count);
       #else
        blendPlainly (s, from, count);
       #endif
    }
}
} // namespace frame_pair_cache

//==============================================================================
void FramePairCache::prepare (int maxReaders, int mostPairs)
{
    numSlots = std::max (1, std::min (mostPairs, maxReaders));
    stored.assign ((size_t) numSlots * (size_t) storedLength, 0.0f);
    slots.assign ((size_t) numSlots, Slot {});
    keys.assign ((size_t) numSlots, 0);
    lastUses.assign ((size_t) numSlots, 0);
    lastFound = 0;
    ++numChanges;
    arrangeSlots();
}

void FramePairCache::arrangeSlots() noexcept
{
    // Room for twice the slots at least (allocated in prepare() only).
    const auto numPlaces = (std::size_t) std::bit_ceil ((unsigned int) std::max (4, 4 * numSlots));

    if (places.size() != numPlaces)
        places.assign (numPlaces, -1);
    else
        std::fill (places.begin(), places.end(), -1);

    placeMask = numPlaces - 1;
    useOrder.resize ((size_t) numSlots + 1);

    // Never used yet: the order of the slots' numbers, along the ring from its ends.
    for (int k = ringEnds; k < numSlots; ++k)
        useOrder[(size_t) (k + 1)] = { k > ringEnds ? k - 1 : numSlots - 1, k + 1 < numSlots ? k + 1 : ringEnds };
}

void FramePairCache::enterKey (int slot) noexcept
{
    auto place = placeOf (keys[(size_t) slot]);

    while (places[place] >= 0)
        place = (place + 1) & placeMask;

    places[place] = slot;
}

void FramePairCache::removeKey (int slot) noexcept
{
    auto hole = placeOf (keys[(size_t) slot]);

    while (places[hole] != slot)
        hole = (hole + 1) & placeMask;

    // The keys after it that would no longer be reached from their own place move back.
    for (auto next = (hole + 1) & placeMask; places[next] >= 0; next = (next + 1) & placeMask)
    {
        const auto home = placeOf (keys[(size_t) places[next]]);

        if (((next - home) & placeMask) >= ((next - hole) & placeMask))
        {
            places[hole] = places[next];
            hole = next;
        }
    }

    places[hole] = -1;
}

void FramePairCache::release()
{
    numSlots = 0;
    std::vector<float>().swap (stored);
    std::vector<Slot>().swap (slots);
    std::vector<std::uint64_t>().swap (keys);
    std::vector<std::uint64_t>().swap (lastUses);
    std::vector<UseLink>().swap (useOrder);
    std::fill (places.begin(), places.end(), -1);
    lastFound = 0;
    ++numChanges;
}

void FramePairCache::forget() noexcept
{
    std::fill (keys.begin(), keys.end(), std::uint64_t (0));
    std::fill (places.begin(), places.end(), -1);

    for (auto& slot : slots)
    {
        slot.frames = {};
        slot.given = false;
        slot.blendedSpans = 0;
        ++slot.generation;
    }

    ++numChanges;
}

std::uint64_t FramePairCache::keyOf (const FramePair& frames) noexcept
{
    // Enough of the frames to tell most pairs apart at a glance; never 0, which is no frames.
    const auto address = (std::uint64_t) reinterpret_cast<std::uintptr_t> (frames.lowerLevel[1])
                       ^ ((std::uint64_t) reinterpret_cast<std::uintptr_t> (frames.upperLevel[0]) << 17);
    return (address ^ ((std::uint64_t) std::bit_cast<std::uint32_t> (frames.frameFraction) << 32)) | 1;
}

int FramePairCache::findSlot (const FramePair& frames) const noexcept
{
    if (numSlots == 0)
        return -1;

    if (const auto& hint = slots[(size_t) lastFound]; hint.frames.isSet() && hint.frames == frames)
        return lastFound;

    const auto key = keyOf (frames);

    for (auto place = placeOf (key);; place = (place + 1) & placeMask)
    {
        const auto k = places[place];

        if (k < 0)
            return -1;

        if (keys[(size_t) k] == key && slots[(size_t) k].frames == frames)
        {
            lastFound = k;
            return k;
        }
    }
}

int FramePairCache::slotFor (const FramePair& frames, int framesLength, bool takeNow) noexcept
{
    if (framesLength != frameLength || ! frames.isSet() || ! RenderCaches::areEnabled())
        return -1;

    if (const auto found = findSlot (frames); found >= 0)
    {
        auto& slot = slots[(size_t) found];

        // Frames new in this render are worth a pair only when taken for several readers
        // (takeNow), or once they hold for a second render.
        if (! slot.given && slot.firstSeen == renderCount && ! takeNow)
            return -1;

        if (! slot.given)
            give (found);

        use (found);
        return found;
    }

    // The slot used longest ago, never one another reader asked for in this render.
    if (numSlots == 0)
        return -1;

    const auto freeSlot = useOrder[(size_t) (ringEnds + 1)].later;

    if (lastUses[(size_t) freeSlot] == renderCount)
        return -1;

    if (keys[(size_t) freeSlot] != 0)
        removeKey (freeSlot);

    auto& slot = slots[(size_t) freeSlot];
    slot.frames = frames;
    slot.given = false;
    slot.blendedSpans = 0;
    slot.firstSeen = renderCount;
    use (freeSlot);
    keys[(size_t) freeSlot] = keyOf (frames);
    enterKey (freeSlot);
    ++slot.generation;
    ++numChanges;
    lastFound = freeSlot;

    if (! takeNow)
        return -1;

    give (freeSlot);
    return freeSlot;
}

int FramePairCache::builtSlotFor (const FramePair& frames) const noexcept
{
    if (! RenderCaches::areEnabled())
        return -1;

    const auto found = findSlot (frames);
    return found >= 0 && slots[(size_t) found].given ? found : -1;
}

void FramePairCache::give (int slot) noexcept
{
    slots[(size_t) slot].given = true;
    slots[(size_t) slot].blendedSpans = 0;
    ++numChanges;
}

std::uint64_t FramePairCache::spansOf (int first, int count) noexcept
{
    const auto firstSpan = (first & (frameLength - 1)) / spanLength;
    const auto lastSpan = ((first & (frameLength - 1)) + count - 1) / spanLength;     // may run past the end: wrapped below
    const auto spanCount = lastSpan - firstSpan + 1;

    if (count >= frameLength || spanCount >= numSpans)
        return allSpans;

    return std::rotl ((std::uint64_t (1) << spanCount) - 1, firstSpan);
}

const float* FramePairCache::pairFor (int slot, std::uint64_t phase, std::uint64_t step, int length) noexcept
{
    // A held pair whose voices have gone all round is blended whole: whatever a run reads is there.
    if (const auto* whole = blendedPair (slot))
        return whole;

    return blend (slot, spansRead (phase, step, length));
}

std::uint64_t FramePairCache::spansRead (std::uint64_t phase, std::uint64_t step, int length) noexcept
{
    // A run of one sample reads its sample before it as well (for the voice's tail).
    if (length < 2)
    {
        phase -= step;
        length = 2;
    }

    // The cubic at read index i takes frame samples i - 1 .. i + 2.
    const auto firstIndex = (std::uint32_t) (phase >> 32);
    const auto lastIndex = (std::uint32_t) ((phase + (std::uint64_t) (length - 1) * step) >> 32);
    const auto reach = lastIndex - firstIndex;      // modulo 2^32: a step that goes back reaches everything

    if (reach >= (std::uint32_t) (frameLength - 4))
        return allSpans;

    return spansOf ((int) ((firstIndex - 1) & (std::uint32_t) (frameLength - 1)), (int) reach + 4);
}

const float* FramePairCache::wholePair (int slot) noexcept
{
    return blend (slot, allSpans);
}

const float* FramePairCache::blend (int index, std::uint64_t spans) noexcept
{
    auto& slot = slots[(size_t) index];
    auto* wrapped = storage (index);
    auto missing = spans & ~slot.blendedSpans;

    if (missing == 0)
        return wrapped;

    const frame_pair_cache::SpanBlend source { slot.frames.lowerLevel[0], slot.frames.lowerLevel[1],
                                               slot.frames.upperLevel[0], slot.frames.upperLevel[1],
                                               slot.frames.frameFraction,
                                               wrapped + 2 };          // stored index m holds frame sample m - 1

    // Each run of neighbouring missing spans in one pass.
    while (missing != 0)
    {
        const auto first = std::countr_zero (missing);
        const auto count = std::countr_one (missing >> first);
        frame_pair_cache::blendSamples (source, first * spanLength, count * spanLength);
        missing &= count == numSpans ? 0 : ~(((std::uint64_t (1) << count) - 1) << first);
    }

    // The neighbours: the last sample before the frame, its first three after it.
    const auto* out = source.out;

    if ((spans & ~slot.blendedSpans) >> (numSpans - 1) != 0)
    {
        wrapped[0] = out[2 * (frameLength - 1)];
        wrapped[1] = out[2 * (frameLength - 1) + 1];
    }

    if (((spans & ~slot.blendedSpans) & 1) != 0)
        std::copy (out, out + 6, wrapped + 2 + 2 * frameLength);

    slot.blendedSpans |= spans;
    return wrapped;
}
