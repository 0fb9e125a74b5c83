#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** Sliding-window level meter: mean, RMS and peak over the last N samples.

    The window keeps its samples and their squares in rings of at least 2N entries, and the peak is
    tracked with a monotonic queue of ring positions (magnitudes decreasing from front to back), so
    each sample costs O(1) amortised.

    Threads: push, pushBlock and setLength run on one thread (the audio thread). setLength only
    grows the rings beyond the capacity given to reserve, so reserve them first (prepare) and the
    audio thread never allocates. getPeak and getRms may be called from any thread: they read
    atomics that the writer publishes after each push or block, never the rings themselves.
*/
class LevelDetector
{
public:
    /** A detector with the given window (1024 samples by default). */
    explicit LevelDetector (int windowLength = 1024);

    /** Makes room for windows up to maxWindowLength without allocating later. Not while pushing. */
    void reserve (int maxWindowLength);

    /** The largest window the rings hold without growing. */
    int getCapacity() const noexcept                    { return (int) samples.size() / 2; }

    /** Sets the window length N and clears the window. Ignored for n <= 0 or an unchanged n.
        Grows the rings (allocates) only when n exceeds the reserved capacity.
    */
    void setLength (int n);

    int getLength() const noexcept                      { return windowLength; }

    /** Adds one sample and updates the RMS. */
    void push (float x) noexcept;

    /** Adds count samples and updates the RMS once at the end. */
    void pushBlock (const float* x, int count) noexcept;

    /** |sample| at the window's peak; 0 before anything was pushed. Any thread. */
    float getPeak() const noexcept                      { return publishedPeak.load (std::memory_order_relaxed); }

    /** The RMS of the window as last updated. Any thread. */
    float getRms() const noexcept                       { return publishedRms.load (std::memory_order_relaxed); }

    /** The running mean of the window. Writer thread. */
    double getMean() const noexcept                     { return mean; }

private:
    void addSample (float x) noexcept;
    void updateRms() noexcept;
    void publishPeak() noexcept;

    std::vector<float> samples;
    std::vector<double> squares;
    std::vector<int> peakQueue;

    int windowLength = 0;
    int writePos = 0;
    int queueFront = 0, queueSize = 0;
    int peakPos = 0;

    double sumOfSquares = 0.0, mean = 0.0, rms = 0.0;

    std::atomic<float> publishedPeak { 0.0f }, publishedRms { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (LevelDetector)
};
