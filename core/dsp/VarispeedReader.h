#pragma once

#include <juce_dsp/juce_dsp.h>

/** Plays a source buffer at a rate that may change at every output sample, forwards or
    backwards, adding the linearly interpolated result into a destination buffer.

    Used by the stutter to replay its capture at another pitch. A first-order low-pass per channel
    follows the rate: reading faster than real time, every source sample passed over is filtered
    before interpolation (against aliasing); at real time or slower the interpolated output is
    filtered (against interpolation images). Its cutoff is half the sample rate divided by the
    rate above 1, multiplied by it below 1; at rate 1 it passes the signal unchanged.

    Serves at most two channels. Threads: prepare on the message thread while no block runs,
    process on the audio thread; neither allocates after construction.
*/
class VarispeedReader
{
public:
    VarispeedReader();

    //==============================================================================
    /** Clears the reader's history and designs the filter for rate 1. Call on every sample-rate
        change; a rate of 0 or less is ignored. The cutoff is a fraction of the rate, so the rate
        itself is not needed beyond that.
    */
    void prepare (int newSampleRate) noexcept;

    /** Adds one interpolated value per destination channel (up to two) and per element of rates
        to dest, reading source from position on; returns position plus the sum of the rates.

        Source positions outside the source add nothing; values outside -100 .. 100 are replaced by
        silence; a non-finite rate counts as 0. A one-channel source feeds both channels.
    */
    float process (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& dest,
                   const juce::Array<float>& rates, float position) noexcept;

    //==============================================================================
    /** The rate magnitude the low-pass was last designed for. */
    float getFilterRate() const noexcept        { return rate; }

    /** The low-pass's present coefficients (b0, b1, a1, normalised by a0). */
    const juce::dsp::IIR::Coefficients<float>& getCoefficients() const noexcept  { return *designed; }

private:
    //==============================================================================
    static constexpr int maxChannels = 2;

    void setRate (float newRate) noexcept;
    void reset() noexcept;
    float filter (int channel, float x) noexcept;

    float rate = 1.0f;
    float fraction = 0.0f;
    const bool filterOn = true;
    float prev[maxChannels] {};
    float cur[maxChannels] {};

    // Both filters share one coefficient set, redesigned in place so the audio thread never
    // allocates when the rate moves.
    juce::dsp::IIR::Coefficients<float>::Ptr designed;
    juce::dsp::IIR::Filter<float> antiAlias[maxChannels];

    JUCE_LEAK_DETECTOR (VarispeedReader)
};
