#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

//==============================================================================
/** Level statistics over the last N samples: the RMS and the largest magnitude (a monotonic
    queue of sample positions keeps the peak at its head).

    The storage for windows up to the capacity given at construction is allocated there, so
    setLength within that capacity never allocates: detectors may change their window on the
    audio thread. A longer window grows the storage (and allocates).

    Threads: a plain value, owned and run by one thread.
*/
class SlidingWindowStats
{
public:
    explicit SlidingWindowStats (int windowLength = 1024, int capacity = 1024)
    {
        reserve (juce::jmax (windowLength, capacity));
        setLength (windowLength);
    }

    /** Sets the window length; nothing when n equals the current length or n <= 0. Clears the window. */
    void setLength (int n)
    {
        if (n == length || n <= 0)
            return;

        if (2 * n > (int) ring.size())
            reserve (n);

        length = n;
        ringSize = 2 * n;
        position = 0;
        sumOfSquares = 0.0;
        rms = 0.0;
        std::fill (ring.begin(), ring.begin() + ringSize, 0.0f);
        std::fill (squares.begin(), squares.begin() + ringSize, 0.0);
        head = tail = 0;
        peakIndex = 0;
    }

    int getLength() const noexcept                 { return length; }

    /** Adds one sample and drops the one leaving the window. */
    void push (float x) noexcept
    {
        pushWithoutRms (x);
        rms = std::sqrt (sumOfSquares / length);
    }

    /** Adds a block of samples; the RMS is computed once at the end. */
    void pushBlock (const float* x, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            pushWithoutRms (x[i]);

        rms = std::sqrt (sumOfSquares / length);
    }

    float getRms() const noexcept                   { return (float) rms; }
    float getPeak() const noexcept                  { return head == tail ? 0.0f : std::abs (ring[(size_t) peakIndex]); }

private:
    void reserve (int n)
    {
        ring.assign ((size_t) (2 * n), 0.0f);
        squares.assign ((size_t) (2 * n), 0.0);
        queue.assign ((size_t) (2 * n + 1), 0);
    }

    void pushWithoutRms (float x) noexcept
    {
        if (length < 1)
            return;

        auto leaving = position - length;
        if (leaving < 0)
            leaving += ringSize;

        const double square = (double) x * (double) x;
        sumOfSquares = juce::jmax (0.0, sumOfSquares + square - squares[(size_t) leaving]);
        ring[(size_t) position] = x;
        squares[(size_t) position] = square;

        const auto queueSize = (int) queue.size();

        if (head != tail && queue[(size_t) head] == leaving)
            head = (head + 1) % queueSize;

        while (head != tail)
        {
            const auto last = (tail + queueSize - 1) % queueSize;

            if (std::abs (x) < std::abs (ring[(size_t) queue[(size_t) last]]))
                break;

            tail = last;
        }

        queue[(size_t) tail] = position;
        tail = (tail + 1) % queueSize;
        peakIndex = queue[(size_t) head];

        if (++position >= ringSize)
            position = 0;
    }

    std::vector<float> ring;
    std::vector<double> squares;
    std::vector<int> queue;
    int head = 0, tail = 0;
    int position = 0, length = 0, ringSize = 0, peakIndex = 0;
    double sumOfSquares = 0.0, rms = 0.0;
};
