/*
 * Steps a position through the source by one rate per output sample and interpolates between two
 * values held per channel. Each step may first redesign the shared low-pass. It then either walks
 * the source through the filter into prev and cur, or loads two neighbours directly and filters
 * their blend. That history and the filter state outlive the call, so blocks join up only when the
 * caller passes back the position process returned.
 */
#include "core/dsp/VarispeedReader.h"

#include <cmath>

namespace
{
    // Above this rate every source sample passed over is filtered before interpolation.
    constexpr float fastRate = 1.0001f;

    constexpr float valueLimit = 100.0f;

    // Written as a negated test because any comparison with NaN is false: NaN counts as out of
    // range here, where a plain "greater than" would let it through.
    bool isOutOfRange (float value) noexcept     { return ! (std::abs (value) <= valueLimit); }

    /** A source index for a position, kept within -1 .. length so that it always fits an int. */
    int clampedIndex (double position, int length) noexcept
    {
        // The two ends, -1 and length, stand for before the first sample and past the last;
        // process checks for them before it reads.
        return (int) juce::jlimit (-1.0, (double) length, position);
    }
}

//==============================================================================
VarispeedReader::VarispeedReader()
    : designed (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 1.0f, 0.0f))
{
    for (auto& filter : antiAlias)
    {
        // The pointer is shared, not the values copied, so what setRate writes reaches both
        // channels.
        filter.coefficients = designed;
        filter.reset();
    }
}

//==============================================================================
void VarispeedReader::prepare (int newSampleRate) noexcept
{
    fraction = 0.0f;

    if (newSampleRate <= 0)
        return;

    setRate (1.0f);
    reset();
}

void VarispeedReader::setRate (float newRate) noexcept
{
    // Right even before any design has run, since the constructor's coefficients already are the
    // pass-through that belongs to rate 1.
    if (newRate == rate)
        return;

    rate = newRate;

    // First-order Butterworth low-pass by the bilinear transform, written into the shared
    // coefficient set. At exactly half the sample rate the design degenerates (its pole sits on
    // the unit circle and would ring for ever), so there the filter is a plain pass-through.
    const auto cutoff = newRate > 1.0f ? 0.5 / newRate : 0.5 * newRate;
    auto* c = designed->coefficients.getRawDataPointer();

    if (cutoff >= 0.5)
    {
        c[0] = 1.0f;
        c[1] = 0.0f;
        c[2] = 0.0f;
        return;
    }

    // Rates 2 and 0.5 both give a cutoff of 0.25, so k is 1 and the coefficients become 0.5, 0.5
    // and 0. A steady input keeps its level at every rate.
    const auto k = std::tan (juce::MathConstants<double>::pi * cutoff);
    c[0] = (float) (k / (1.0 + k));
    c[1] = c[0];
    c[2] = (float) ((k - 1.0) / (k + 1.0));
}

// Clears the signal history only; rate and coefficients stay, so they still match each other after
// an overload in process.
void VarispeedReader::reset() noexcept
{
    fraction = 0.0f;

    for (int channel = 0; channel < maxChannels; ++channel)
    {
        prev[channel] = 0.0f;
        cur[channel] = 0.0f;
        antiAlias[channel].reset();
    }
}

float VarispeedReader::filter (int channel, float x) noexcept
{
    const auto y = antiAlias[channel].processSample (x);
    // Flushes a decaying tail to zero before it reaches denormal values, which are slow to compute
    // with.
    antiAlias[channel].snapToZero();
    return y;
}

//==============================================================================
float VarispeedReader::process (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& dest,
                                const juce::Array<float>& rates, float position) noexcept
{
    const auto numRates = rates.size();
    const auto length = source.getNumSamples();
    const auto numSourceChannels = source.getNumChannels();
    const auto numChannels = juce::jmin (maxChannels, dest.getNumChannels());

    auto rateAt = [&rates] (int s)
    {
        const auto g = rates.getUnchecked (s);
        // A single NaN or infinity added to the position would spoil every later sample and the
        // returned position.
        return std::isfinite (g) ? g : 0.0f;
    };

    auto p = std::isfinite (position) ? (double) position : 0.0;

    // Also keeps rateAt (0) further down from reading an empty array.
    if (numRates == 0)
        return (float) p;

    if (numChannels == 0 || numSourceChannels == 0 || length == 0 || dest.getNumSamples() < numRates)
    {
        jassert (dest.getNumSamples() >= numRates);

        // Nothing can be played, but the position still moves on so that playback keeps its time.
        for (int s = 0; s < numRates; ++s)
            p += rateAt (s);

        return (float) p;
    }

    const float* src[maxChannels];
    float* dst[maxChannels];

    for (int channel = 0; channel < numChannels; ++channel)
    {
        src[channel] = source.getReadPointer (juce::jmin (channel, numSourceChannels - 1));
        dst[channel] = dest.getWritePointer (channel);
    }

    // The first sample not yet walked: forwards from 5.5 this is 6, as the previous block ended
    // its walk at 5.
    auto k = clampedIndex (rateAt (0) < 0.0f ? std::floor (p) : std::ceil (p), length);
    auto lastRate = 0.0f;

    for (int s = 0; s < numRates; ++s)
    {
        const auto g = rateAt (s);
        const auto dir = g >= 0.0f;
        const auto magnitude = std::abs (g);
        lastRate = g;

        // Small drifts keep the present design: 1.004 after 1 changes nothing. Magnitudes under
        // 0.01 keep it too, so the cutoff never reaches 0. The position still advances by the
        // exact rate.
        if (std::abs (rate - magnitude) >= 0.005f && magnitude >= 0.01f)
            setRate (magnitude);

        // The weight of cur against prev. At 2.25 forwards it is 0.25 between samples 2 and 3;
        // backwards prev is sample 3 and cur is 2, so it becomes 0.75.
        fraction = std::fmod ((float) p, 1.0f);

        if (! dir)
            fraction = 1.0f - fraction;

        auto reached = k;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            if (rate > fastRate)
            {
                // Filter every source sample passed over, up to one beyond the position.
                const auto target = clampedIndex (dir ? std::ceil (p) + 1.0 : std::floor (p) - 1.0, length);
                const auto step = dir ? 1 : -1;
                auto index = k;

                if (dir && index < 0 && target > 0)
                    index = 0;
                else if (! dir && index >= length && target < length - 1)
                    index = length - 1;

                // The target itself is not read. At 2.25 forwards it is 4, so the walk ends with
                // sample 3 in cur and sample 2 in prev, the latter possibly left by the previous
                // block.
                while (index != target && index >= 0 && index < length)
                {
                    const auto x = filterOn ? filter (channel, src[channel][index]) : src[channel][index];
                    prev[channel] = cur[channel];
                    cur[channel] = x;
                    index += step;
                }

                reached = index;
            }
            else
            {
                const auto curIndex = clampedIndex (dir ? std::ceil (p) : std::floor (p), length);
                const auto prevIndex = clampedIndex (dir ? std::floor (p) : std::ceil (p), length);

                // With four samples, position 3 plays sample 3 alone, while 3.5 would need sample
                // 4 and adds nothing.
                if (curIndex < 0 || curIndex >= length || prevIndex < 0 || prevIndex >= length)
                    continue;

                prev[channel] = src[channel][prevIndex];
                cur[channel] = src[channel][curIndex];
                reached = k;
            }

            auto v = std::lerp (prev[channel], cur[channel], fraction);

            // Done ahead of the filter below, so a bad source value cannot stay in its state.
            if (isOutOfRange (v))
                v = 0.0f;

            if (filterOn && rate <= fastRate)
            {
                v = filter (channel, v);
                prev[channel] = cur[channel];
                cur[channel] = v;

                // An unstable or overloaded filter starts again from silence.
                if (isOutOfRange (v))
                {
                    reset();
                    v = 0.0f;
                }
            }

            dst[channel][s] += v;
        }

        p += g;
        // Moved on only after the channel loop, because each channel must walk the same samples
        // from the same start.
        k = reached;
    }

    // Bring the filters up to the final position, so the next block continues from it.
    if (rate > fastRate && lastRate != 0.0f)
    {
        const auto dir = lastRate > 0.0f;
        auto end = clampedIndex (dir ? std::floor (p) : std::ceil (p), length);

        // Moving forwards to 5.5 the walk ends at 5, and to exactly 5 it ends at 4, since the next
        // block begins at the position rounded up.
        if (std::fmod (p, 1.0) == 0.0)
            end = clampedIndex (p - 1.0, length);

        const auto step = dir ? 1 : -1;

        for (auto index = k; (dir ? index <= end : index >= end) && index >= 0 && index < length; index += step)
        {
            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto x = filterOn ? filter (channel, src[channel][index]) : src[channel][index];
                prev[channel] = cur[channel];
                cur[channel] = x;
            }
        }
    }

    return (float) p;
}
