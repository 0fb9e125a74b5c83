#include "core/dsp/LockFreeQueue.h"

#include <algorithm>

LockFreeQueue::LockFreeQueue()
{
    setSize (1000);
}

//==============================================================================
void LockFreeQueue::push (const float* data, int numValues) noexcept
{
    if (data == nullptr || numValues <= 0)
        return;

    // The newest values that could ever fit, and of those as many as fit now, oldest first.
    const auto kept = juce::jmin (numValues, numSlots - 1);
    const auto* newest = data + (numValues - kept);

    const auto w = writeIndex.load (std::memory_order_relaxed);
    const auto r = readIndex.load (std::memory_order_acquire);
    const auto ready = w >= r ? w - r : numSlots - (r - w);
    const auto count = juce::jmin (kept, numSlots - 1 - ready);

    if (count <= 0)
        return;

    const auto first = juce::jmin (count, numSlots - w);
    std::copy_n (newest, first, slots.data() + w);
    std::copy_n (newest + first, count - first, slots.data());

    writeIndex.store ((w + count) % numSlots, std::memory_order_release);
}

//==============================================================================
int LockFreeQueue::getNumReady() const noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);
    const auto w = writeIndex.load (std::memory_order_acquire);
    return w >= r ? w - r : numSlots - (r - w);
}

void LockFreeQueue::copyOut (int from, float* dest, int count) const noexcept
{
    const auto first = juce::jmin (count, numSlots - from);
    std::copy_n (slots.data() + from, first, dest);
    std::copy_n (slots.data(), count - first, dest + first);
}

void LockFreeQueue::read (float* dest, int numValues) noexcept
{
    if (dest == nullptr || numValues <= 0)
        return;

    const auto count = juce::jmin (numValues, getNumReady());

    if (count <= 0)
        return;

    const auto r = readIndex.load (std::memory_order_relaxed);
    copyOut (r, dest, count);
    readIndex.store ((r + count) % numSlots, std::memory_order_release);
}

int LockFreeQueue::readLatest (juce::Array<float>& ring, int writeIndexInRing) noexcept
{
    const auto ringSize = ring.size();

    if (writeIndexInRing < 0 || ringSize == 0)
        return 0;

    writeIndexInRing %= ringSize;
    auto ready = getNumReady();

    // More than the ring holds: the oldest are passed over.
    if (ready > ringSize)
    {
        const auto r = readIndex.load (std::memory_order_relaxed);
        readIndex.store ((r + ready - ringSize) % numSlots, std::memory_order_release);
        ready = ringSize;
    }

    if (ready <= 0)
        return 0;

    const auto untilEnd = ringSize - writeIndexInRing;

    if (ready > untilEnd)
    {
        read (ring.getRawDataPointer() + writeIndexInRing, untilEnd);
        read (ring.getRawDataPointer(), ready - untilEnd);
    }
    else
    {
        read (ring.getRawDataPointer() + writeIndexInRing, ready);
    }

    return ready;
}

//==============================================================================
void LockFreeQueue::setSize (int numSlotsWanted)
{
    numSlots = juce::jmax (2, numSlotsWanted);
    slots.assign ((size_t) numSlots, 0.0f);
    readIndex.store (0);
    writeIndex.store (0);
}
