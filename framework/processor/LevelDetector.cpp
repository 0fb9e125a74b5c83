/*
 * Keeps a running RMS and peak magnitude over the last windowLength samples, at an average cost
 * per sample that does not grow with the window. Each sample enters a ring, adjusts a sum of
 * squares and updates a queue of peak candidates. The results go out through two separate relaxed
 * atomics, so a reader may pair an RMS with a peak from another push.
 */
#include "framework/processor/LevelDetector.h"

#include <algorithm>
#include <cmath>

LevelDetector::LevelDetector (int windowLengthToUse)
{
    setLength (windowLengthToUse);
}

void LevelDetector::reserve (int maxWindowLength)
{
    // Storage only grows, so reserving the longest window first spares later setLength calls an
    // allocation.
    const auto needed = (size_t) juce::jmax (0, maxWindowLength) * 2;

    if (needed <= samples.size())
        return;

    samples.resize (needed, 0.0f);
    squares.resize (needed, 0.0);
    peakQueue.resize (needed, 0);
}

void LevelDetector::setLength (int n)
{
    if (n <= 0 || n == windowLength)
        return;

    windowLength = n;
    reserve (n);

    writePos = 0;
    sumOfSquares = mean = rms = 0.0;
    peakPos = 0;
    queueFront = queueSize = 0;

    std::fill (samples.begin(), samples.end(), 0.0f);
    std::fill (squares.begin(), squares.end(), 0.0);

    publishedPeak.store (0.0f, std::memory_order_relaxed);
    publishedRms.store (0.0f, std::memory_order_relaxed);
}

//==============================================================================
void LevelDetector::push (float x) noexcept
{
    if (samples.empty() || windowLength < 1)
        return;

    addSample (x);
    updateRms();
    publishPeak();
}

void LevelDetector::pushBlock (const float* x, int count) noexcept
{
    if (samples.empty() || windowLength < 1 || x == nullptr || count <= 0)
        return;

    for (int i = 0; i < count; ++i)
        addSample (x[i]);

    // Published once per block: a peak that left the window before the block's end is not shown.
    updateRms();
    publishPeak();
}

void LevelDetector::addSample (float x) noexcept
{
    const auto length = (int) samples.size();
    const auto n = windowLength;

    // The sample pushed n ago drops out: with a ring of 8 and n = 4, writePos 1 gives -3, wrapped
    // to 5.
    auto leaving = writePos - n;
    if (leaving < 0)
        leaving += length;

    const auto invN = 1.0f / (float) n;
    mean = mean - samples[(size_t) leaving] * invN + x * invN;

    const auto square = (double) x * (double) x;
    samples[(size_t) writePos] = x;
    sumOfSquares = std::max (0.0, sumOfSquares - squares[(size_t) leaving] + square);
    squares[(size_t) writePos] = square;

    // The queue holds ring positions whose magnitudes decrease from front to back.
    if (queueSize > 0 && peakQueue[(size_t) queueFront] == leaving)
    {
        if (++queueFront == length)
            queueFront = 0;

        --queueSize;
    }

    const auto magnitude = std::abs (x);
    auto back = queueFront + queueSize;     // one past the last entry, unwrapped

    while (queueSize > 0)
    {
        auto last = back - 1;
        if (last >= length)
            last -= length;

        // An older entry no louder than x leaves first, so it cannot be the peak again: after 0.5,
        // 0.2, 0.3 the queue keeps 0.5 and 0.3.
        if (magnitude < std::abs (samples[(size_t) peakQueue[(size_t) last]]))
            break;

        --queueSize;
        --back;
    }

    if (back >= length)
        back -= length;

    peakQueue[(size_t) back] = writePos;
    ++queueSize;

    peakPos = peakQueue[(size_t) queueFront];

    if (++writePos == length)
        writePos = 0;
}

void LevelDetector::updateRms() noexcept
{
    // Divides by the full window even before it fills: one sample of 1.0 in a window of 4 gives
    // 0.5.
    rms = std::sqrt (std::max (0.0, sumOfSquares) / (double) windowLength);
    publishedRms.store ((float) rms, std::memory_order_relaxed);
}

void LevelDetector::publishPeak() noexcept
{
    publishedPeak.store (std::abs (samples[(size_t) peakPos]), std::memory_order_relaxed);
}
