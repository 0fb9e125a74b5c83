#pragma once

#include "core/dsp/LastResult.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/** The peak limiter at the end of the master processor's path: it delays the signal by a short
    look-ahead and lowers the gain in time for every peak, so no sample leaves above the ceiling,
    from the first sample on.

    All channels share one gain, decided by the loudest channel. The gain computer is smooth: the
    gain each sample needs (ceiling / peak) is held as a minimum over the look-ahead window and a further hold time (longer than a low note's period, so a steady tone
    is limited by a steady gain), recovers with an exponential release, and is then averaged
    over the look-ahead window. The average of
    values that are all at or below what the delayed sample needs can never exceed it, and the
    averaging turns every gain step into a ramp as long as the look-ahead, so the gain moves too
    slowly to spread distortion over the spectrum. A signal below the ceiling passes delayed and
    bit-exact.

    Threads: prepare allocates (while no block runs); process runs on the audio thread and never
    allocates or locks. setThreshold may be called from any thread.
*/
class LookAheadLimiter
{
public:
    LookAheadLimiter() = default;

    //==============================================================================
    /** Sizes the delay for up to maxChannels channels and blocks of up to maxBlockSize samples
        (longer blocks are taken in pieces), with a look-ahead (and latency) of lookAheadSamples
        a hold of holdSeconds and a release of releaseSeconds at the given rate. Clears the delay
        and rests the gain at unity. Allocates.
    */
    void prepare (double sampleRate, int maxChannels, int maxBlockSize, int lookAheadSamples,
                  double holdSeconds = 0.02, double releaseSeconds = 0.1);

    /** Empties the delay and rests the gain at unity. */
    void reset() noexcept;

    /** The ceiling in dB relative to full scale, kept within -60 .. 0 dB. */
    void setThreshold (float dB) noexcept;
    float getThreshold() const noexcept          { return thresholdDb.load (std::memory_order_relaxed); }

    /** The delay the limiter adds, in samples at the rate it was prepared for. */
    int getLatencySamples() const noexcept       { return lookAhead; }

    //==============================================================================
    /** Limits the buffer in place (delaying it by the look-ahead). Real-time safe. Channels
        beyond those prepared for pass untouched.
    */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** The gain applied to the last sample processed. */
    float getGain() const noexcept               { return lastGain; }

private:
    //==============================================================================
    void processPiece (float* const* channels, int numChannels, int numSamples, float ceiling) noexcept;
    float nextGain (float required) noexcept;
    bool isAtRest() const noexcept;

    std::atomic<float> thresholdDb { 0.0f };
    LastResult<float, float> ceilingForThreshold;     // threshold (dB) -> ceiling (gain)

    int lookAhead = 0, window = 1, holdWindow = 1, maxBlock = 0, numPrepared = 0;
    float releaseCoefficient = 1.0f;

    // Each channel's delay: lookAhead samples of history followed by room for one piece.
    juce::AudioBuffer<float> history;
    std::vector<float> gains;

    // The sliding minimum of the required gains over the window and the hold (a monotonic queue
    // on a ring of holdWindow entries; only gains below unity enter it, an empty queue meaning unity).
    std::vector<juce::int64> queueIndex;
    std::vector<float> queueValue;
    int queueHead = 0, queueSize = 0;
    juce::int64 sampleIndex = 0;

    // The released gain and its running average over the window.
    std::vector<float> released;
    int releasedPos = 0, belowUnity = 0;
    double releasedSum = 1.0;
    float releasedGain = 1.0f, lastGain = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAheadLimiter)
};
