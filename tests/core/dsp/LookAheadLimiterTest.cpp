/*
 * Runs LookAheadLimiter over generated signals and checks two promises: samples within the ceiling
 * come out delayed but otherwise bit-exact, and louder ones are held at the ceiling without being
 * swallowed or distorted. Each test prepares a fresh limiter, then feeds it a signal in blocks
 * that overwrite their input with the output. The output lags by the 96-sample look-ahead, so
 * comparisons pair output i with input i - 96. The cases vary block size, channel, sign and
 * position, because the result must not depend on where a peak falls in a block.
 */
#include "core/dsp/LookAheadLimiter.h"
#include "support/PartialFloor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace LookAheadLimiterTestFile
{
namespace
{
    constexpr double rate = 96000.0;
    constexpr int lookAhead = 96;

    /** Runs a whole signal (two equal channels) through the limiter in blocks of blockSize. */
    std::vector<float> limit (LookAheadLimiter& limiter, const std::vector<float>& signal, int blockSize)
    {
        std::vector<float> out (signal.size());
        juce::AudioBuffer<float> block (2, blockSize);

        for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
        {
            const auto n = (int) std::min ((size_t) blockSize, signal.size() - start);
            // The view borrows block's channels without copying and cuts the last block to the
            // samples that are left.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);

            for (int c = 0; c < 2; ++c)
                std::copy (signal.begin() + (std::ptrdiff_t) start, signal.begin() + (std::ptrdiff_t) start + n, view.getWritePointer (c));

            limiter.process (view);
            // Both channels were given the same input, so they must also receive the same gain.
            EXPECT_EQ (view.getSample (0, n - 1), view.getSample (1, n - 1));
            std::copy (view.getReadPointer (0), view.getReadPointer (0) + n, out.begin() + (std::ptrdiff_t) start);
        }

        return out;
    }

    // Each sine starts at phase zero, and the sum cannot exceed amplitude times the number of
    // frequencies.
    std::vector<float> sines (std::initializer_list<double> frequencies, double amplitude, int length)
    {
        std::vector<float> s ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            auto x = 0.0;

            for (const auto f : frequencies)
                x += std::sin (juce::MathConstants<double>::twoPi * f * i / rate);

            s[(size_t) i] = (float) (amplitude * x);
        }

        return s;
    }

    float peakOf (const std::vector<float>& s)
    {
        auto peak = 0.0f;

        for (const auto x : s)
            peak = std::max (peak, std::abs (x));

        return peak;
    }

    struct BurstCase
    {
        const char* name;
        int blockSize;
        int quietSamples;           // before the burst
        float burstLevel;
    };

    class LookAheadLimiterBurst : public ::testing::TestWithParam<BurstCase> {};

    /** One sample of one channel set apart from a quiet two-channel signal. */
    struct SpikeCase
    {
        const char* name;
        int blockSize;
        int channel;
        int position;               // in the second block
        float value;
        bool overTheCeiling;
    };

    class LookAheadLimiterSpike : public ::testing::TestWithParam<SpikeCase> {};
}

//==============================================================================
TEST (LookAheadLimiter, ASignalBelowTheCeilingPassesDelayedByTheLatencyAndBitExact)
{
    LookAheadLimiter limiter;
    limiter.prepare (rate, 2, 256, lookAhead);
    EXPECT_EQ (limiter.getLatencySamples(), lookAhead);

    // Two sines of 0.45 stay within 0.9, below the ceiling of 1, so the gain never has to move and
    // exact equality can be asked for.
    const auto in = sines ({ 440.0, 1234.5 }, 0.45, 4000);
    const auto out = limit (limiter, in, 100);

    // The delay line starts out silent, so the first 96 outputs are exactly zero.
    for (int i = 0; i < lookAhead; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;

    for (size_t i = lookAhead; i < out.size(); ++i)
        ASSERT_EQ (out[i], in[i - lookAhead]) << i;
}

TEST_P (LookAheadLimiterBurst, HoldsTheCeilingFromTheFirstSampleOfAnyBurst)
{
    const auto& c = GetParam();

    LookAheadLimiter limiter;
    limiter.prepare (rate, 2, 512, lookAhead);

    auto signal = sines ({ 220.0 }, 0.25, c.quietSamples);
    // Two sines at half of burstLevel add up to at most burstLevel, for instance 12 times the
    // ceiling.
    const auto burst = sines ({ 220.0, 3000.0 }, c.burstLevel * 0.5, 20000);
    signal.insert (signal.end(), burst.begin(), burst.end());

    const auto out = limit (limiter, signal, c.blockSize);
    // The peak is taken over the whole output, so an overshoot at the onset, before a gain could
    // react without look-ahead, fails here.
    EXPECT_LE (peakOf (out), 1.0f + 1.0e-5f);

    // The burst is let through at the ceiling, not swallowed.
    EXPECT_GT (peakOf ({ out.end() - 5000, out.end() }), 0.9f);
}

// Blocks of 2000 are longer than the 512 given to prepare, and 3001 quiet samples put the burst
// 1001 samples into the second block. The name field becomes part of the test name, where
// googletest accepts only letters, digits and underscores and requires each to be unique.
INSTANTIATE_TEST_SUITE_P (LookAheadLimiter, LookAheadLimiterBurst,
                          ::testing::Values (BurstCase { "FirstSampleOfAFreshLimiter", 256, 0, 12.5f },
                                             BurstCase { "AfterQuietInOneSampleBlocks", 1, 3000, 12.0f },
                                             BurstCase { "AfterQuietInLongBlocks", 2000, 3001, 12.0f },
                                             BurstCase { "JustAboveTheCeiling", 64, 1000, 1.05f }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Any sample over the ceiling, on either channel, of either sign, anywhere in a block, wakes the
// gain computer; one exactly at the ceiling leaves the block delayed and bit-exact.
TEST_P (LookAheadLimiterSpike, FindsTheLoudestSampleOfEitherChannel)
{
    const auto& c = GetParam();

    LookAheadLimiter limiter;
    limiter.prepare (rate, 2, 256, lookAhead);

    // Four blocks plus the latency leave room for the delayed spike: it enters in the second block
    // and leaves 96 samples later. With one-sample blocks that is input 1 and output 97 of 100.
    const auto length = c.blockSize * 4 + lookAhead;
    juce::AudioBuffer<float> in (2, length), out (2, length);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            in.setSample (ch, i, 0.3f * (float) std::sin (0.01 * (i + 7 * ch)));

    // The input buffer stays as the reference while its copy is processed in place.
    in.setSample (c.channel, c.blockSize + c.position, c.value);
    out.makeCopyOf (in);

    for (int start = 0; start < length; start += c.blockSize)
    {
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, std::min (c.blockSize, length - start));
        limiter.process (view);
    }

    const auto spikeOut = out.getSample (c.channel, c.blockSize + c.position + lookAhead);

    if (c.overTheCeiling)
    {
        EXPECT_LE (std::abs (spikeOut), 1.0f + 1.0e-6f);
        EXPECT_LE (out.getMagnitude (0, length), 1.0f + 1.0e-6f);
        // The run ends soon after the spike, while the gain is still recovering, so a value below
        // 1 shows that the gain computer did act.
        EXPECT_LT (limiter.getGain(), 1.0f);
        return;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = lookAhead; i < length; ++i)
            ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i - lookAhead)) << ch << " " << i;
}

// The last two cases fix the comparison as strict: a magnitude of exactly 1.0 needs no reduction,
// while 1.0001 does.
INSTANTIATE_TEST_SUITE_P (LookAheadLimiter, LookAheadLimiterSpike,
                          ::testing::Values (SpikeCase { "NegativeOnTheSecondChannel", 64, 1, 37, -1.5f, true },
                                             SpikeCase { "PositiveOnTheFirstChannel", 64, 0, 2, 1.2f, true },
                                             SpikeCase { "InTheLastSamplesOfAnOddBlock", 13, 0, 11, 1.25f, true },
                                             SpikeCase { "JustOverTheCeilingInAOneSampleBlock", 1, 1, 0, -1.0001f, true },
                                             SpikeCase { "ExactlyAtTheCeiling", 64, 1, 20, -1.0f, false },
                                             SpikeCase { "ExactlyAtTheCeilingInAnOddBlock", 13, 0, 12, 1.0f, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The ceiling follows the threshold from the block after it moved: a signal that passed at 0 dB
// is held under the new ceiling once the samples judged by the old one have left the delay.
TEST (LookAheadLimiter, AThresholdMovedBetweenBlocksSetsTheCeilingOfTheNextBlock)
{
    LookAheadLimiter limiter;
    limiter.prepare (rate, 2, 512, lookAhead);

    const auto in = sines ({ 220.0 }, 0.8, 8000);
    const auto before = limit (limiter, { in.begin(), in.begin() + 4000 }, 64);

    for (size_t i = lookAhead; i < before.size(); ++i)
        ASSERT_EQ (before[i], in[i - lookAhead]) << i;

    // The same limiter carries on, so its delay still holds the last 96 samples of the first half;
    // these come out first in the second run and are left out of the peak below.
    limiter.setThreshold (-6.0f);
    const auto after = limit (limiter, { in.begin() + 4000, in.end() }, 64);

    const auto ceiling = juce::Decibels::decibelsToGain (-6.0f);
    EXPECT_LE (peakOf ({ after.begin() + lookAhead, after.end() }), ceiling + 1.0e-6f);
    // The 0.8 sine needs a gain of about 0.63 to fit under the new ceiling of about 0.50. Reaching
    // 0.9 of that ceiling rules out over-reduction.
    EXPECT_GT (peakOf ({ after.end() - 1000, after.end() }), 0.9f * ceiling);
}

TEST (LookAheadLimiter, ASteadyChordOverTheCeilingIsLimitedWithoutDistortion)
{
    LookAheadLimiter limiter;
    limiter.prepare (rate, 2, 512, lookAhead);

    // Three notes of a chord (repeating every 1/110 s) together 6 dB over the ceiling: a steady
    // gain lowers them, adding nothing between their partials, not even at multiples of 110 Hz.
    const std::vector<double> partials { 220.0, 330.0, 550.0 };
    const auto in = sines ({ 220.0, 330.0, 550.0 }, 2.0 / 3.0, (int) rate * 5);
    // The chord's period is about 873 samples, some nine times the look-ahead. A gain that
    // recovered between peaks would modulate the chord 110 times a second and add partials at
    // multiples of 110 Hz.
    const auto out = limit (limiter, in, 512);

    EXPECT_LE (peakOf (out), 1.0f + 1.0e-5f);

    // Skips the first two of five seconds, so that the gain has settled before the spectrum is
    // measured.
    const auto start = (int) rate * 2;
    const auto measured = PartialFloor::measure (out.data() + start, (int) out.size() - start, rate, partials,
                                                 40.0, 4000.0, 18);
    EXPECT_LT (measured.highestDb, -90.0);
    EXPECT_LT (std::abs (measured.dc), 1.0e-5);
    EXPECT_GT (peakOf ({ out.end() - 5000, out.end() }), 0.95f);
}

} // namespace LookAheadLimiterTestFile
