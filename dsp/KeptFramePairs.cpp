#include "dsp/KeptFramePairs.h"

#include "core/dsp/RenderCaches.h"

#include <algorithm>

void KeptFramePairs::prepare (int maxReaders)
{
    numSlots = std::min (maxPairs, std::max (1, maxReaders));
    stored.assign ((size_t) numSlots * (size_t) storedLength, 0.0f);
    levelFrames.assign (2 * (size_t) frameLength, 0.0f);
    slots = {};
}

void KeptFramePairs::forget() noexcept
{
    for (auto& slot : slots)
    {
        slot.frames = {};
        slot.built = false;
        ++slot.generation;
    }
}

int KeptFramePairs::slotFor (const FramePair& frames, int framesLength, bool buildNow) noexcept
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

int KeptFramePairs::builtSlotFor (const FramePair& frames) const noexcept
{
    if (! RenderCaches::areEnabled())
        return -1;

    for (int k = 0; k < numSlots; ++k)
        if (slots[(size_t) k].built && slots[(size_t) k].frames == frames)
            return k;

    return -1;
}

void KeptFramePairs::build (int index) noexcept
{
    // The two level frames, each blended by the frame fraction as every other read blends them.
    auto& slot = slots[(size_t) index];
    const auto frames = slot.frames;
    auto* lower = levelFrames.data();
    auto* upper = lower + frameLength;

    for (int n = 0; n < frameLength; ++n)
        lower[n] = frames.lowerAt (n);

    for (int n = 0; n < frameLength; ++n)
        upper[n] = frames.upperAt (n);

    WrappedFrameReader::store (lower, upper, frameLength, stored.data() + (size_t) index * (size_t) storedLength);
    slot.built = true;
}
