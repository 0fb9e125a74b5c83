#pragma once

#include <juce_dsp/juce_dsp.h>

/** The pitched memory of the comb circuits: an interpolated delay line tuned by a pitch, and the
    20 Hz high-pass that keeps DC out of the feedback loop.

    Pitches are held to 20 Hz .. 0.45 x the sample rate; the line is sized in prepare for the
    longest delay that range allows plus the half period a loop filter's phase can ask for, so it
    never overflows. A retune by more than 6 % clears the line
    (the ringing restarts at the new pitch); smaller moves glide through the interpolation.

    Not thread-safe: prepare on a non-real-time thread, everything else on the thread that runs
    the owning circuit. Nothing here allocates after prepare.
*/
class CombDelayLoop
{
public:
    static constexpr float lowestPitch = 20.0f;
    static constexpr float highestPitchRatio = 0.45f;

    CombDelayLoop();

    /** Sizes and clears the line for the rate, and designs the DC blocker. Allocates. */
    void prepare (double sampleRate);

    /** Clears the line and the DC blocker. */
    void reset() noexcept;

    /** Tunes the delay to a pitch; returns true when the jump was large enough to clear the line,
        so the owner clears its own loop state too.
    */
    bool setPitch (float hertz) noexcept;

    /** The delayed sample at a delay in samples (clamped to the line), advancing the read point. */
    float read (float delayInSamples) noexcept
    {
        return line.popSample (0, juce::jlimit (minimumDelay, maximumDelay, delayInSamples), true);
    }

    void write (float sample) noexcept         { line.pushSample (0, sample); }

    /** The DC blocker's phase delay at a frequency in samples (negative: it leads). */
    float dcBlockerDelayAt (float hertz) const noexcept;
    float blockDC (float sample) noexcept      { return dcBlocker.processSample (sample); }

    float getPitch() const noexcept            { return pitch; }
    float getDelaySamples() const noexcept     { return delaySamples; }
    int getCapacity() const noexcept           { return capacity; }

private:
    static constexpr float minimumDelay = 1.0f;

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line;
    juce::dsp::IIR::Filter<float> dcBlocker;
    double sampleRate = 44100.0;
    int capacity = 0;
    float maximumDelay = 1.0f;
    float pitch = 440.0f;
    float delaySamples = 100.0f;
};
