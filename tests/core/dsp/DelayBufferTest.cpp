/*
 * Checks DelayBuffer against closed-form values. The sources hold straight lines, which linear
 * interpolation reproduces exactly, so each expected output is a line value times a linear fade
 * times the gain. Grains go into the ring with addGrain and are heard through process, which adds
 * them to the block; playing one whole ring shows both the grain and the silence around it.
 * Further tests cover summing, channel counts, prepare, muting and allocation.
 */
#include <gtest/gtest.h>

#include "core/dsp/DelayBuffer.h"
#include "support/AllocationCounter.h"

#include <limits>

namespace
{
    /** The straight line held by channel c of rampSource. */
    float lineValue (int channel, double position)
    {
        // The channels differ in offset and slope so that a swap shows up: position 1000 gives
        // 0.35 on channel 0 and -0.3 on any other.
        return (float) ((channel == 0 ? 0.25 : -0.5) + (channel == 0 ? 1.0e-4 : 2.0e-4) * position);
    }

    /** A source whose channel c holds the straight line a_c + b_c * i, so that linear
        interpolation at any position is exact.
    */
    juce::AudioBuffer<float> rampSource (int channels, int length)
    {
        juce::AudioBuffer<float> source (channels, length);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                source.setSample (c, i, lineValue (c, (double) i));

        return source;
    }

    /** Plays the whole ring (from the current write position) into silence. */
    juce::AudioBuffer<float> playRing (DelayBuffer& buffer, int channels = 2)
    {
        // One ring length brings the write position back to where it began, so each pending sample
        // is played once wherever the call starts.
        juce::AudioBuffer<float> out (channels, buffer.getRingLength());
        out.clear();
        buffer.process (out);
        return out;
    }
}

//==============================================================================
struct GrainCase
{
    double start;
    float gain, rate;
    int sourceLength;
    int expectedLength;     // samples the grain sounds for
    // L is the shorter of the maximum delay and the samples from start to the source's end,
    // whatever the rate. A grain that runs out of source therefore stops mid-fade: the backwards
    // case ends after 601 of 2000 samples, at 1 - 600/1999, about 0.70 of its gain.
    int grainLength;        // L, the fade length
};

class DelayBufferGrain : public ::testing::TestWithParam<GrainCase> {};

TEST_P (DelayBufferGrain, IsTheFadedSourceAtTheGrainsRate)
{
    const auto& c = GetParam();
    DelayBuffer buffer;
    const auto source = rampSource (2, c.sourceLength);
    buffer.addGrain (c.start, source, c.gain, c.rate);
    const auto out = playRing (buffer);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < c.expectedLength; ++i)
        {
            // Dividing by L - 1 makes the fade reach zero at sample L - 1. With L = 50, sample 49
            // has weight zero, so the clipped case sounds for 49 samples.
            const auto fade = (1.0f - (float) i / (float) (c.grainLength - 1)) * c.gain;
            const auto expected = lineValue (ch, c.start + (double) i * c.rate) * fade;
            ASSERT_NEAR (out.getSample (ch, i), expected, 2.0e-6f) << "channel " << ch << " sample " << i;
        }

        for (int i = c.expectedLength; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;
    }
}

// In the double-speed case the positions run 0, 2, ..., 998. The next, 1000, lies outside the
// source, which leaves 500 samples of a 1000-sample fade.
INSTANTIATE_TEST_SUITE_P (Cases, DelayBufferGrain, ::testing::Values (
    GrainCase { 100.0, 1.0f, 1.0f, 5000, 2000, 2000 },     // a faded copy of maxDelay samples
    GrainCase { 100.0, 0.5f, 0.5f, 5000, 2000, 2000 },     // interpolated, an octave down
    GrainCase { 0.0, 1.0f, 2.0f, 1000, 500, 1000 },        // ends at the second-to-last sample
    GrainCase { 600.0, 0.8f, -1.0f, 5000, 601, 2000 },     // backwards, ending at index 0
    GrainCase { 100.25, 1.0f, 1.0f, 5000, 2000, 2000 },    // a fractional start
    GrainCase { 950.0, 1.0f, 1.0f, 1000, 49, 50 }));       // clipped to the source: 50 samples

struct DropCase
{
    double start;
    float gain, rate;
};

class DelayBufferDrop : public ::testing::TestWithParam<DropCase> {};

// The source is 1000 samples long, so start 1000 is one past its end, and start 951 leaves one
// sample fewer than the 950 case above, which still sounds.
TEST_P (DelayBufferDrop, AddsNothing)
{
    const auto& c = GetParam();
    DelayBuffer buffer;
    buffer.addGrain (c.start, rampSource (2, 1000), c.gain, c.rate);
    const auto out = playRing (buffer);

    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
}

constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinite = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P (Cases, DelayBufferDrop, ::testing::Values (
    DropCase { -1.0, 1.0f, 1.0f },
    DropCase { 1000.0, 1.0f, 1.0f },
    DropCase { 951.0, 1.0f, 1.0f },            // only 49 samples left
    DropCase { 10.0, 0.00009f, 1.0f },
    DropCase { 10.0, 1.0f, 0.0009f },
    DropCase { 10.0, 1.0f, -0.0009f },
    DropCase { (double) notANumber, 1.0f, 1.0f },
    DropCase { 10.0, infinite, 1.0f },
    DropCase { 10.0, 1.0f, notANumber },
    DropCase { 10.0, 1.0f, -infinite }));

//==============================================================================
TEST (DelayBuffer, GrainsSumAndEachSampleIsConsumedOnce)
{
    DelayBuffer buffer;
    const auto source = rampSource (2, 5000);
    buffer.addGrain (0.0, source, 1.0f, 1.0f);
    buffer.addGrain (0.0, source, 0.5f, 1.0f);

    juce::AudioBuffer<float> block (2, 100);
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.125f, 100);
    juce::FloatVectorOperations::fill (block.getWritePointer (1), 0.125f, 100);
    buffer.process (block);

    // The gains add to 1.5 and the 0.125 already in the block stays, so sample 0 is 0.125 + 1.5 *
    // 0.25 = 0.5. The divisor 1999 is the default maximum delay of 2000 less one.
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (block.getSample (0, i), 0.125f + 1.5f * lineValue (0, i) * (1.0f - (float) i / 1999.0f), 2.0e-6f);

    // Play the rest of the ring, then a second full pass: nothing is left.
    playRing (buffer);
    const auto secondPass = playRing (buffer);
    EXPECT_EQ (secondPass.getMagnitude (0, secondPass.getNumSamples()), 0.0f);
}

TEST (DelayBuffer, MonoBlockCollectsChannelZero)
{
    DelayBuffer buffer;
    buffer.addGrain (0.0, rampSource (2, 5000), 1.0f, 1.0f);

    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    buffer.process (mono);

    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR (mono.getSample (0, i), lineValue (0, i) * (1.0f - (float) i / 1999.0f), 2.0e-6f);
}

TEST (DelayBuffer, BlockViewsAndExtraChannels)
{
    DelayBuffer buffer;
    buffer.addGrain (0.0, rampSource (4, 5000), 1.0f, 1.0f);      // four channels: two are used

    juce::AudioBuffer<float> wide (3, 64);
    wide.clear();
    juce::dsp::AudioBlock<float> block (wide);
    // Separate calls must carry the write position over: sample 40 is sample 8 of the second call,
    // yet sample 40 of the grain.
    buffer.process (block.getSubBlock (0, 32));
    buffer.process (block.getSubBlock (32, 32));

    EXPECT_NEAR (wide.getSample (1, 40), lineValue (1, 40) * (1.0f - 40.0f / 1999.0f), 2.0e-6f);
    EXPECT_EQ (wide.getMagnitude (2, 0, 64), 0.0f);
}

TEST (DelayBuffer, PrepareSizesClearsAndRestarts)
{
    DelayBuffer buffer;
    EXPECT_EQ (buffer.getRingLength(), 20000);

    // Moves the write position to 15000 and leaves a grain pending there, so that prepare has both
    // a position and contents to reset.
    juce::AudioBuffer<float> block (2, 15000);
    block.clear();
    buffer.process (block);
    buffer.addGrain (0.0, rampSource (2, 5000), 1.0f, 1.0f);

    buffer.prepare (2205);      // 44.1 kHz / 20
    EXPECT_EQ (buffer.getMaxDelay(), 2205);
    EXPECT_EQ (buffer.getRingLength(), 22050);
    EXPECT_EQ (buffer.getWritePosition(), 0);
    EXPECT_EQ (playRing (buffer).getMagnitude (0, 22050), 0.0f);

    // A shorter ring restarts inside it; a zero length gets the shortest grain's ring.
    buffer.process (block);
    buffer.prepare (100);
    EXPECT_EQ (buffer.getWritePosition(), 0);
    EXPECT_EQ (buffer.getRingLength(), 1000);

    buffer.prepare (0);
    EXPECT_EQ (buffer.getRingLength(), 500);
    buffer.addGrain (0.0, rampSource (2, 5000), 1.0f, 1.0f);
    const auto out = playRing (buffer);
    // A ring of 500 goes with a maximum delay of 50, so the fade takes 49 steps: sample 1 is
    // 0.2501 * 48/49, about 0.245.
    EXPECT_NEAR (out.getSample (0, 1), lineValue (0, 1) * (1.0f - 1.0f / 49.0f), 2.0e-6f);
}

TEST (DelayBuffer, MutedGainRemovesThePassingSignal)
{
    DelayBuffer buffer;
    juce::AudioBuffer<float> block (2, 16);
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.0f, 16);
    juce::FloatVectorOperations::fill (block.getWritePointer (1), 1.0f, 16);

    buffer.gainDb = -6.0f;
    buffer.process (block);
    EXPECT_FLOAT_EQ (block.getSample (0, 3), std::pow (10.0f, -0.3f));

    // At -100 dB the result must be exactly zero, where the plain power formula would still leave
    // a factor of 0.00001.
    buffer.gainDb = -100.0f;
    buffer.process (block);
    EXPECT_EQ (block.getMagnitude (0, 16), 0.0f);
}

TEST (DelayBuffer, AddGrainAndProcessDoNotAllocate)
{
    DelayBuffer buffer;
    buffer.prepare (2400);
    const auto source = rampSource (2, 4800);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();

    // Counting starts after prepare and the buffers, which may allocate. Fifty blocks of 512 make
    // 25600 samples, more than a ring of ten times 2400, so the wrap at the ring's end is counted
    // too.
    AllocationCounter allocations;

    for (int i = 0; i < 50; ++i)
    {
        buffer.addGrain (100.0 + i, source, 0.5f, i % 2 == 0 ? 1.5f : -0.75f);
        buffer.process (block);
    }

    EXPECT_EQ (allocations.count(), 0u);
}
