#include "core/dsp/LockFreeQueue.h"

LockFreeQueue::LockFreeQueue()
    : fifo (std::make_unique<juce::AbstractFifo> (1000))
{
    setSize (1000);
}

//==============================================================================
void LockFreeQueue::push (const float* data, int numValues) noexcept
{
    if (data == nullptr || numValues <= 0)
        return;

    const auto kept = juce::jmin (numValues, getCapacity() - 1);
    const auto* newest = data + (numValues - kept);

    int start1, size1, start2, size2;
    fifo->prepareToWrite (kept, start1, size1, start2, size2);

    if (size1 > 0)
        juce::FloatVectorOperations::copy (buffer.getRawDataPointer() + start1, newest, size1);

    if (size2 > 0)
        juce::FloatVectorOperations::copy (buffer.getRawDataPointer() + start2, newest + size1, size2);

    fifo->finishedWrite (size1 + size2);
}

void LockFreeQueue::pushValue (float value) noexcept
{
    push (&value, 1);
}

//==============================================================================
int LockFreeQueue::getNumReady() const noexcept
{
    return fifo->getNumReady();
}

void LockFreeQueue::read (float* dest, int numValues) noexcept
{
    if (dest == nullptr || numValues <= 0)
        return;

    int start1, size1, start2, size2;
    fifo->prepareToRead (numValues, start1, size1, start2, size2);

    if (size1 > 0)
        juce::FloatVectorOperations::copy (dest, buffer.getRawDataPointer() + start1, size1);

    if (size2 > 0)
        juce::FloatVectorOperations::copy (dest + size1, buffer.getRawDataPointer() + start2, size2);

    fifo->finishedRead (size1 + size2);
}

int LockFreeQueue::readLatest (juce::Array<float>& ring, int writeIndex) noexcept
{
    const auto ringSize = ring.size();

    if (writeIndex < 0 || ringSize == 0)
        return 0;

    writeIndex %= ringSize;
    auto ready = getNumReady();

    if (ready > ringSize)
    {
        fifo->finishedRead (ready - ringSize);
        ready = ringSize;
    }

    if (ready <= 0)
        return 0;

    const auto untilEnd = ringSize - writeIndex;

    if (ready > untilEnd)
    {
        read (ring.getRawDataPointer() + writeIndex, untilEnd);
        read (ring.getRawDataPointer(), ready - untilEnd);
    }
    else
    {
        read (ring.getRawDataPointer() + writeIndex, ready);
    }

    return ready;
}

//==============================================================================
void LockFreeQueue::setSize (int numSlots)
{
    numSlots = juce::jmax (2, numSlots);
    fifo->setTotalSize (numSlots);
    buffer.clearQuick();
    buffer.insertMultiple (0, 0.0f, numSlots);
}
