/*
 * Keeps a ring of display values fed from a lock-free queue and measures levels over it. drain
 * empties the queue into scratch, finds where the newest value belongs and hands over to write,
 * which also moves writeIndex; rms and columnRms then read the ring with wrapping indices.
 */
#include "gui/effect_editors/glitch/CaptureViewRing.h"

#include <cmath>

CaptureViewRing::CaptureViewRing (int size)
{
    values.insertMultiple (0, 0.0f, juce::jmax (1, size));
    scratch.insertMultiple (0, 0.0f, 1024);
}

int CaptureViewRing::indexOf (float proportion) const noexcept
{
    const auto p = std::isfinite (proportion) ? juce::jlimit (0.0f, 1.0f, proportion) : 0.0f;
    // Proportion 1 is the same place as 0: with 100 values, 0.996 rounds to 100 and wraps to 0.
    return juce::jlimit (0, values.size() - 1, (int) std::lround (p * (float) values.size()) % values.size());
}

int CaptureViewRing::drain (LockFreeQueue& queue, float writeProportion)
{
    // The scratch holds more than a queue can: one read takes everything waiting now.
    const auto n = juce::jmin (queue.getNumReady(), scratch.size());

    // lastProportion is left alone here, so a move seen without values still counts at the next
    // drain that has some.
    if (n <= 0)
        return 0;

    queue.read (scratch.getRawDataPointer(), n);

    // A write position that moved places the values; one that did not (no position published yet)
    // lets them follow the last ones.
    const auto end = writeProportion != lastProportion ? indexOf (writeProportion) : writeIndex + n;
    lastProportion = writeProportion;
    write (scratch.getRawDataPointer(), n, end);
    return n;
}

// A run longer than the ring keeps its newest values. With 8 places, 3 values and end 1, writing
// starts at -2 modulo 8 = 6 and fills 6, 7 and 0.
void CaptureViewRing::write (const float* source, int count, int end) noexcept
{
    const auto size = values.size();
    const auto kept = juce::jmin (count, size);
    auto index = juce::negativeAwareModulo (end - kept, size);

    for (int i = count - kept; i < count; ++i)
    {
        values.set (index, std::isfinite (source[i]) ? source[i] : 0.0f);
        index = (index + 1) % size;
    }

    writeIndex = juce::negativeAwareModulo (end, size);
}

float CaptureViewRing::rms (int start, int count) const noexcept
{
    if (count < 1)
        return 0.0f;

    auto sum = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto v = (double) getValue (start + i);
        sum += v * v;
    }

    return (float) std::sqrt (sum / count);
}

float CaptureViewRing::columnRms (int c, int columns) const noexcept
{
    if (columns < 1)
        return 0.0f;

    const auto size = values.size();
    // Neighbouring columns share an edge, so no value is skipped: 10 values in 4 columns start at
    // 0, 2, 5 and 7.
    const auto start = (int) ((juce::int64) c * size / columns);
    const auto next = (int) ((juce::int64) (c + 1) * size / columns);
    return rms (start, juce::jmax (1, next - start));
}
