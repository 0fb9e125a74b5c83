/*
 * Passes floats from one writer to one reader through a ring, with the indices kept apart from the
 * values. Each side copies first and publishes its index afterwards, so the reader meets only
 * finished values and the writer reuses only slots already copied out.
 */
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
    const auto kept = juce::jmin (numValues, indices.getCapacity());
    // With 5 values, a capacity of 3 and 2 places free, this skips the first two, queues the third
    // and fourth, and drops the fifth.
    const auto* newest = data + (numValues - kept);
    const auto count = juce::jmin (kept, indices.getFreeSpace());

    if (count <= 0)
        return;

    const auto w = indices.getWriteIndex();
    // The copy splits at the last slot; the second part has length 0 when nothing wraps.
    const auto first = juce::jmin (count, indices.getNumSlots() - w);
    std::copy_n (newest, first, slots.data() + w);
    std::copy_n (newest + first, count - first, slots.data());

    indices.publishWrite (w, count);
}

//==============================================================================
int LockFreeQueue::getNumReady() const noexcept
{
    return indices.getNumReady();
}

// Leaves the read index alone, so the caller must publish the read once the copy is done.
void LockFreeQueue::copyOut (int from, float* dest, int count) const noexcept
{
    const auto first = juce::jmin (count, indices.getNumSlots() - from);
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

    const auto r = indices.getReadIndex();
    copyOut (r, dest, count);
    indices.publishRead (r, count);
}

int LockFreeQueue::readLatest (juce::Array<float>& ring, int writeIndexInRing) noexcept
{
    const auto ringSize = ring.size();

    if (writeIndexInRing < 0 || ringSize == 0)
        return 0;

    writeIndexInRing %= ringSize;
    // A snapshot: values pushed after this stay queued for the next call. Only this reader removes
    // values, so at least this many remain for the reads below.
    auto ready = getNumReady();

    // More than the ring holds: the oldest are passed over.
    if (ready > ringSize)
    {
        // Publishing a read without copying discards values: with 10 ready and a ring of 8, the
        // oldest 2 go.
        indices.publishRead (indices.getReadIndex(), ready - ringSize);
        ready = ringSize;
    }

    if (ready <= 0)
        return 0;

    const auto untilEnd = ringSize - writeIndexInRing;

    if (ready > untilEnd)
    {
        // With a ring of 8, index 6 and 5 ready, 2 values go to the end and 3 to the start. The
        // first read advances the queue, so the second carries on where it stopped.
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
    indices.reset (numSlotsWanted);
    // Sized from what the indices report rather than from the argument, so every index has a slot.
    slots.assign ((size_t) indices.getNumSlots(), 0.0f);
}
