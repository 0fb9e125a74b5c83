#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The residual of a minimum-phase band-limited step (MinBLEP), stretched to follow a cutoff.

    The wave-table builder adds this residual at every discontinuity of a waveform to remove the
    aliasing a hard step would cause. The step is made once per process from a Blackman-windowed
    sinc of zeroCrossings zero crossings each side, turned minimum-phase through its real cepstrum
    and integrated; it falls from exactly 1 to about 0. Each instance keeps its own copy, resampled
    so that a lower cutoff gives a longer, smoother residual.

    Typical use, one instance per octave band:

        BandLimitedTable residual;
        residual.setOversamplingFactor (4.0f);
        residual.setCutoff (0.45f);                              // relative to Nyquist
        const auto& samples = residual.getTable();               // 1 channel, getLength() samples

    Threads: construction and setCutoff allocate and compute, so they belong on a worker or the
    message thread, never the audio thread. The shared step is built exactly once, even when
    several threads construct their first instances at the same time. An instance is used from one
    thread at a time.
*/
class BandLimitedTable
{
public:
    /** Half-width of the windowed sinc, in zero crossings. */
    static constexpr int zeroCrossings = 10;

    /** Samples per zero crossing of the shared step. */
    static constexpr float stepOversampling = 8.0f;

    /** Number of values of the shared step: 161. */
    static constexpr int stepLength = (int) (zeroCrossings * 2 * stepOversampling + 1);

    //==============================================================================
    /** Makes an instance whose table is the shared step itself (cutoff 0.5, factor 8). */
    BandLimitedTable();

    //==============================================================================
    /** Sets how many samples of the shared step make one zero crossing of the table; the table's
        length is divided by it. Kept within 1 .. 64; used by the next setCutoff.
    */
    void setOversamplingFactor (float factor) noexcept;

    float getOversamplingFactor() const noexcept       { return oversamplingFactor; }

    /** Sets the cutoff relative to the Nyquist frequency (kept within 0.001 .. 1) and resamples the
        table to (int) (stepLength / (cutoff * 0.5 * factor)) samples. Allocates.
    */
    void setCutoff (float newCutoff);

    float getCutoff() const noexcept                   { return cutoff; }

    //==============================================================================
    /** This instance's residual: one channel, starting at 1 and falling to about 0. */
    const juce::AudioBuffer<float>& getTable() const noexcept   { return table; }

    int getLength() const noexcept                      { return table.getNumSamples(); }

    //==============================================================================
    /** The process-wide step (stepLength values), built on first use. Thread-safe. */
    static const juce::Array<float>& getSharedStep();

    /** Computes the step afresh (what getSharedStep caches): three O(N^2) transforms. */
    static juce::Array<float> computeStep();

private:
    //==============================================================================
    void resample();

    float oversamplingFactor = stepOversampling;
    float cutoff = 0.5f;
    juce::AudioBuffer<float> table;

    JUCE_LEAK_DETECTOR (BandLimitedTable)
};
