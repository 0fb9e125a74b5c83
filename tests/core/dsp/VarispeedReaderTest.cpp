/*
 * Plays known sources through VarispeedReader, one rate per output sample, and compares the result
 * with samples computed directly from the source. Rates of 1 and -1 must copy exactly, while other
 * rates must show linear interpolation and a low-pass whose cutoff follows the rate. process adds
 * to the destination, so most tests clear it first, and it returns the position at which the next
 * block starts. The filter's memory and the rate it was designed for stay in the reader between
 * calls, which is why tests start from a newly prepared one and some call it repeatedly.
 */
#include <gtest/gtest.h>

#include "DspTestSignals.h"
#include "core/dsp/VarispeedReader.h"
#include "support/AllocationCounter.h"

#include <limits>

namespace
{
    juce::AudioBuffer<float> stereoSource (int length, int seed)
    {
        juce::AudioBuffer<float> source (2, length);

        for (int c = 0; c < 2; ++c)
        {
            // Each channel has its own seed, so swapped or mixed channels would show up in a
            // comparison.
            const auto values = dsptest::noise (length, seed + c);
            source.copyFrom (c, 0, values.data(), length);
        }

        return source;
    }

    // The reader takes one rate for each output sample, so the count sets how many samples are
    // written and must not exceed the destination's length.
    juce::Array<float> constantRates (int count, float rate)
    {
        juce::Array<float> rates;

        for (int i = 0; i < count; ++i)
            rates.add (rate);

        return rates;
    }

    // Gives a reader with no filter memory or design left over from earlier use.
    VarispeedReader preparedReader()
    {
        VarispeedReader reader;
        reader.prepare (48000);
        return reader;
    }
}

//==============================================================================
TEST (VarispeedReader, RateOneAddsACopy)
{
    const auto source = stereoSource (1000, 1);
    juce::AudioBuffer<float> dest (2, 200);
    // A non-zero destination shows that the reader adds to it instead of overwriting it.
    juce::FloatVectorOperations::fill (dest.getWritePointer (0), 0.5f, 200);
    juce::FloatVectorOperations::fill (dest.getWritePointer (1), 0.5f, 200);

    auto reader = preparedReader();
    const auto end = reader.process (source, dest, constantRates (200, 1.0f), 100.0f);

    // 100 + 200 * 1: the position after the last sample read, not that of the last sample.
    EXPECT_EQ (end, 300.0f);

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 200; ++s)
            ASSERT_EQ (dest.getSample (c, s), 0.5f + source.getSample (c, 100 + s)) << s;
}

TEST (VarispeedReader, RateMinusOnePlaysBackwards)
{
    const auto source = stereoSource (1000, 2);
    juce::AudioBuffer<float> dest (2, 200);
    dest.clear();

    auto reader = preparedReader();
    // Reads samples 500 down to 301 and returns 300, the next one to read.
    EXPECT_EQ (reader.process (source, dest, constantRates (200, -1.0f), 500.0f), 300.0f);

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 200; ++s)
            ASSERT_EQ (dest.getSample (c, s), source.getSample (c, 500 - s)) << s;
}

TEST (VarispeedReader, HalfRateInterpolatesThenLowPassesAtAQuarterOfTheRate)
{
    const auto source = stereoSource (1000, 3);
    juce::AudioBuffer<float> dest (2, 400);
    dest.clear();

    auto reader = preparedReader();
    reader.process (source, dest, constantRates (400, 0.5f), 0.0f);

    // A first-order bilinear low-pass at a quarter of the rate is the two-sample mean.
    for (int c = 0; c < 2; ++c)
    {
        // The filter starts from silence, so output 0 is half of source sample 0.
        auto previous = 0.0f;

        for (int s = 0; s < 400; ++s)
        {
            // Output s reads position s / 2: even outputs land on a source sample, odd ones
            // half-way between two, so s = 3 is the mean of samples 1 and 2.
            const auto interpolated = s % 2 == 0 ? source.getSample (c, s / 2)
                                                 : 0.5f * (source.getSample (c, s / 2) + source.getSample (c, s / 2 + 1));
            ASSERT_NEAR (dest.getSample (c, s), 0.5f * (interpolated + previous), 1.0e-6f) << s;
            previous = interpolated;
        }
    }
}

TEST (VarispeedReader, DoubleRateLowPassesBeforeDecimating)
{
    const auto source = stereoSource (1000, 4);
    juce::AudioBuffer<float> dest (2, 400);
    dest.clear();

    auto reader = preparedReader();
    EXPECT_EQ (reader.process (source, dest, constantRates (400, 2.0f), 0.0f), 800.0f);

    // Every source sample passes the two-sample mean; the output takes every second one.
    for (int c = 0; c < 2; ++c)
    {
        // At position 0 no source sample has passed the filter yet.
        EXPECT_EQ (dest.getSample (c, 0), 0.0f);

        // The filter runs at the source's rate here, ahead of the reading. Output 1 is the mean of
        // source samples 1 and 0, output 2 that of samples 3 and 2.
        for (int s = 1; s < 400; ++s)
            ASSERT_NEAR (dest.getSample (c, s),
                         0.5f * (source.getSample (c, 2 * s - 1) + source.getSample (c, 2 * s - 2)), 1.0e-6f) << s;
    }
}

TEST (VarispeedReader, FastReadingAttenuatesAsAFirstOrderButterworth)
{
    // f is in cycles per source sample. Read at three times the speed the sine comes out at 0.3
    // cycles per output sample, still below the limit of 0.5.
    constexpr double f = 0.1, rate = 3.0;
    const auto values = dsptest::sine (20000, f);
    juce::AudioBuffer<float> source (1, 20000);
    source.copyFrom (0, 0, values.data(), 20000);
    // 6000 outputs at rate 3 use 18000 source samples, so the reading stays inside the 20000
    // available.
    juce::AudioBuffer<float> dest (1, 6000);
    dest.clear();

    auto reader = preparedReader();
    reader.process (source, dest, constantRates (6000, (float) rate), 0.0f);

    // The output at s interpolates filtered samples rate * s - 1 and rate * s: a half-sample delay.
    const auto measured = dsptest::amplitudeAt (dest.getReadPointer (0), 1000, 4000, f * rate);
    // The cutoff is half the output rate seen from the source, 0.5 / 3 or about 0.167 cycles per
    // source sample.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (measured),
                 juce::Decibels::gainToDecibels (dsptest::butterworthGain (f, 0.5 / rate, 1)), 0.05);
}

TEST (VarispeedReader, RedesignsOnlyForRealRateChanges)
{
    // Pairs of rate and the filter rate expected after it, in an order that matters. A change
    // counts from the rate last designed for, not the last one played: 0.504 is too close to 0.5,
    // yet 0.506 redesigns although it is only 0.002 further on. A rate near zero keeps the old
    // design, and only the magnitude counts, so -0.506 changes nothing.
    const std::pair<float, float> steps[] = { { 0.5f, 0.5f }, { 0.504f, 0.5f }, { 0.506f, 0.506f },
                                              { 0.005f, 0.506f }, { -0.506f, 0.506f }, { -2.0f, 2.0f },
                                              { 2.003f, 2.0f } };
    const auto source = stereoSource (100, 5);
    juce::AudioBuffer<float> dest (2, 1);
    auto reader = preparedReader();

    for (const auto& [rate, designed] : steps)
    {
        reader.process (source, dest, { rate }, 50.0f);
        EXPECT_EQ (reader.getFilterRate(), designed) << rate;
    }

    // The order is b0, b1, a1: equal weights on two samples and no feedback, which is the
    // two-sample mean.
    const auto* c = reader.getCoefficients().getRawCoefficients();
    EXPECT_NEAR (c[0], 0.5f, 1.0e-6f);      // rate 2: cutoff at a quarter of the rate
    EXPECT_NEAR (c[1], 0.5f, 1.0e-6f);
    EXPECT_NEAR (c[2], 0.0f, 1.0e-6f);
}

TEST (VarispeedReader, BackAtRateOneThePassThroughDoesNotRing)
{
    const auto source = stereoSource (2000, 6);
    juce::AudioBuffer<float> dest (2, 300);
    dest.clear();

    auto reader = preparedReader();
    // Leaves noise in the filter's memory, which must not leak into the copy that follows.
    reader.process (source, dest, constantRates (300, 1.5f), 0.0f);

    dest.clear();
    reader.process (source, dest, constantRates (300, 1.0f), 1000.0f);

    // Sample 0 is not compared; from sample 1 on the copy must be exact.
    for (int c = 0; c < 2; ++c)
        for (int s = 1; s < 300; ++s)
            ASSERT_EQ (dest.getSample (c, s), source.getSample (c, 1000 + s)) << s;
}

TEST (VarispeedReader, MonoDestinationGetsChannelZero)
{
    const auto source = stereoSource (500, 7);
    juce::AudioBuffer<float> dest (1, 100);
    dest.clear();

    auto reader = preparedReader();
    reader.process (source, dest, constantRates (100, 1.0f), 10.0f);

    // Channel 1 holds different noise, so mixing it in would break the equality.
    for (int s = 0; s < 100; ++s)
        ASSERT_EQ (dest.getSample (0, s), source.getSample (0, 10 + s));
}

TEST (VarispeedReader, ValuesBeyondAHundredAreSilenced)
{
    auto source = stereoSource (100, 8);
    source.setSample (0, 20, 150.0f);
    source.setSample (1, 21, -1.0e6f);
    juce::AudioBuffer<float> dest (2, 50);
    dest.clear();

    auto reader = preparedReader();
    reader.process (source, dest, constantRates (50, 1.0f), 0.0f);

    // A sample beyond the limit becomes 0 and is not clamped to 100. This happens per channel: at
    // position 21 channel 1 is silenced while channel 0 passes unchanged.
    EXPECT_EQ (dest.getSample (0, 20), 0.0f);
    EXPECT_EQ (dest.getSample (1, 21), 0.0f);
    EXPECT_EQ (dest.getSample (0, 21), source.getSample (0, 21));
}

//==============================================================================
TEST (VarispeedReader, BadInputNeverReadsOutsideTheSource)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    // Guard samples either side of each source channel: any read beyond it would show up as 42.
    dsptest::GuardedTable left (dsptest::noise (64, 9)), right (dsptest::noise (64, 10));
    float* channels[] = { left.data(), right.data() };
    // These buffers refer to the guarded tables and do not copy them, so the guards really do lie
    // next to the samples being read.
    const juce::AudioBuffer<float> source (channels, 2, 64);
    const juce::AudioBuffer<float> monoSource (channels, 1, 64);
    // Has valid channel pointers but no samples, so even index 0 is outside it.
    const juce::AudioBuffer<float> emptySource (channels, 2, 0);

    // Includes both edges: 63 is the last valid sample, and interpolating at 63.5 would need
    // sample 64, which is a guard.
    const float positions[] = { 0.0f, -1.0f, -50.5f, 63.0f, 63.5f, 64.0f, 1.0e9f, -1.0e9f, nan, inf };
    const juce::Array<float> rateSets[] = {
        { 1.0f, 1.0f, 1.0f }, { -1.0f, -1.0f, -1.0f }, { 3.5f, 3.5f, -7.0f, 9.0f }, { 0.3f, -0.3f, 0.3f },
        { nan, 2.0f, inf, -inf, 1.0f }, { 1.0e8f, -1.0e8f, 50.0f }, { 0.0f, 0.0f }, {}
    };

    for (const auto* src : { &source, &monoSource, &emptySource })
        for (const auto position : positions)
            for (const auto& rates : rateSets)
            {
                auto reader = preparedReader();
                juce::AudioBuffer<float> dest (2, 8);
                dest.clear();
                const auto end = reader.process (*src, dest, rates, position);
                // The second call goes on from whatever the first returned, which may be far
                // outside the source, and with the filter memory it left.
                reader.process (*src, dest, rates, end);

                // A NaN fails as well, since no comparison with NaN is true.
                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < 8; ++s)
                        ASSERT_LT (std::abs (dest.getSample (c, s)), 4.0f) << "position " << position;
            }

    // A destination shorter than the rates is left alone.
    auto reader = preparedReader();
    juce::AudioBuffer<float> shortDest (2, 2);
    shortDest.clear();
    // The position still moves on, 3 + 5 * 1 = 8, although nothing is written.
    EXPECT_EQ (reader.process (source, shortDest, constantRates (5, 1.0f), 3.0f), 8.0f);
    EXPECT_EQ (shortDest.getMagnitude (0, 2), 0.0f);
}

TEST (VarispeedReader, ProcessDoesNotAllocateWhileTheRateGlides)
{
    const auto source = stereoSource (48000, 11);
    juce::AudioBuffer<float> dest (2, 512);
    auto reader = preparedReader();

    juce::Array<float> rates;
    // Sized before counting starts, so that set only replaces elements inside the loop.
    rates.resize (512);
    auto position = 100.0f;

    AllocationCounter allocations;

    for (int block = 0; block < 20; ++block)
    {
        // The rate climbs from 0.25 to just under 3.25 over 3000 samples, then jumps back. It
        // rises by 0.001 per sample, so the filter is redesigned again and again within a block.
        // All 20 blocks use about 17000 source samples, well inside the 48000.
        for (int i = 0; i < 512; ++i)
            rates.set (i, 0.25f + 3.0f * (float) ((block * 512 + i) % 3000) / 3000.0f);

        position = reader.process (source, dest, rates, position);
    }

    EXPECT_EQ (allocations.count(), 0u);
}
