/*
 * Checks the copies between a block and a circular buffer under a linear gain ramp, in both
 * directions. The parameterised tests compare each result with a plain sample-by-sample model
 * built from a wrapped position and a ramp gain. Source samples encode their channel and index, so
 * a misplaced sample shows up as a wrong value. Writes accept any start position and reduce it
 * into the ring, while reads leave the block alone when the start lies outside it. The remaining
 * tests cover channel mismatches, empty buffers and heap allocation.
 */
#include <gtest/gtest.h>

#include "core/dsp/CircularRampCopy.h"
#include "support/AllocationCounter.h"

#include <climits>
#include <vector>

namespace
{
    constexpr float untouched = 7.0f;
    constexpr int guard = 64;
    // Negative on purpose: source samples are positive and the gains used here are never below 0,
    // so no written sample can equal it.
    constexpr float guardValue = -3.0f;

    /** A ring whose storage has guard zones either side, to catch writes outside it. */
    struct GuardedRing
    {
        // For a length of 1024 each channel holds 1152 samples, with the ring at 64 to 1087. The
        // ring only refers to this memory, so storage must not be resized while the ring is in
        // use.
        GuardedRing (int channels, int length)
            : storage ((size_t) channels, std::vector<float> ((size_t) (length + 2 * guard), guardValue))
        {
            for (auto& channel : storage)
            {
                std::fill (channel.begin() + guard, channel.end() - guard, untouched);
                pointers.push_back (channel.data() + guard);
            }

            ring.setDataToReferTo (pointers.data(), channels, length);
        }

        bool guardsIntact() const
        {
            for (auto& channel : storage)
                for (int i = 0; i < guard; ++i)
                    if (channel[(size_t) i] != guardValue || channel[channel.size() - 1 - (size_t) i] != guardValue)
                        return false;

            return true;
        }

        std::vector<std::vector<float>> storage;
        std::vector<float*> pointers;
        juce::AudioBuffer<float> ring;
    };

    // Sample i of channel c is 1 + i + 10000 c, so channel 1, sample 3 is 10004. Starting at 1
    // keeps the first sample distinct from silence, and the channels stay distinct for lengths up
    // to 10000.
    juce::AudioBuffer<float> makeSource (int channels, int length)
    {
        juce::AudioBuffer<float> source (channels, length);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                source.setSample (c, i, 1.0f + (float) i + 10000.0f * (float) c);

        return source;
    }

    // Divides by n, not n - 1, so endGain belongs to the sample just after the block. With 512
    // samples from 0 to 1 the last gain is 511/512, and a next block starting at 1 continues the
    // ramp evenly.
    float rampGain (int i, int n, float startGain, float endGain)
    {
        return startGain + (float) i * (endGain - startGain) / (float) n;
    }

    // The second reduction handles negative positions: -5 in a ring of 1024 gives -5, then 1019.
    // The position is a long long so that INT_MAX plus a sample index does not overflow.
    int wrapped (long long p, int length)
    {
        return (int) (((p % length) + length) % length);
    }
}

//==============================================================================
struct RingWriteCase
{
    int ringLength, writePos, blockLength;
    float startGain, endGain;
};

class CircularRampWrite : public ::testing::TestWithParam<RingWriteCase> {};

TEST_P (CircularRampWrite, LandsWhereTheWrappedRampSays)
{
    const auto [ringLength, writePos, n, g0, g1] = GetParam();
    GuardedRing guarded (2, ringLength);
    const auto source = makeSource (2, n);

    writeCircularWithRamp (guarded.ring, writePos, source, g0, g1);

    // The model: every block sample in turn lands at its wrapped position, the last one wins.
    // The tolerance follows the source value: the ramp's gain is stepped in float.
    std::vector<std::vector<float>> expected (2, std::vector<float> ((size_t) ringLength, untouched));
    // Stays 0 wherever no sample lands, so those positions must still hold the untouched value
    // exactly.
    std::vector<std::vector<float>> tolerance (2, std::vector<float> ((size_t) ringLength, 0.0f));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            // With a ring of 100 and a block of 1000 from position 37, only samples 900 to 999
            // survive. Position 37 ends with sample 900 at gain 0.9, so the ramp must run over the
            // whole block, including samples later overwritten.
            const auto position = (size_t) wrapped ((long long) writePos + i, ringLength);
            expected[(size_t) c][position] = source.getSample (c, i) * rampGain (i, n, g0, g1);
            tolerance[(size_t) c][position] = 1.0e-5f * std::abs (source.getSample (c, i));
        }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ringLength; ++i)
            ASSERT_NEAR (guarded.ring.getSample (c, i), expected[(size_t) c][(size_t) i],
                         tolerance[(size_t) c][(size_t) i])
                << "channel " << c << " position " << i;

    EXPECT_TRUE (guarded.guardsIntact());
}

// INT_MIN is a multiple of 1024 and reduces to position 0. INT_MAX reduces to 1023, so one sample
// goes at the tail and the rest from the head.
INSTANTIATE_TEST_SUITE_P (Cases, CircularRampWrite, ::testing::Values (
    RingWriteCase { 1024, 1000, 512, 1.0f, 1.0f },     // 24 at the tail, 488 at the head
    RingWriteCase { 1024, 1000, 512, 0.0f, 1.0f },     // the ramp continues across the wrap
    RingWriteCase { 1024, 2048, 512, 1.0f, 1.0f },     // reduced to position 0
    RingWriteCase { 1024, 0, 1024, 0.5f, 0.25f },      // exactly one ring
    RingWriteCase { 1024, -5, 100, 1.0f, 1.0f },       // negative: reduced into range
    RingWriteCase { 1024, INT_MIN, 100, 1.0f, 0.0f },
    RingWriteCase { 1024, INT_MAX, 100, 1.0f, 0.0f },
    RingWriteCase { 100, 37, 1000, 0.0f, 1.0f },       // longer than the ring: wraps until done
    RingWriteCase { 1, 0, 5, 1.0f, 1.0f }));

TEST (CircularRampCopy, WrappedRampGivesTheUnwrappedGains)
{
    juce::AudioBuffer<float> ring (1, 1024);
    // Also sets JUCE's cleared flag, which the last check needs. A write through raw pointers that
    // left the flag set would let later buffer calls treat the ring as silent.
    ring.clear();
    juce::AudioBuffer<float> source (1, 512);
    juce::FloatVectorOperations::fill (source.getWritePointer (0), 1.0f, 512);

    writeCircularWithRamp (ring, 1000, source, 0.0f, 1.0f);

    // Samples 0 to 23 fill positions 1000 to 1023, so position 0 gets sample 24 with gain 24/512.
    // Sample 511 lands at 1000 + 511 - 1024 = 487, and 488 is the first position past the block.
    EXPECT_FLOAT_EQ (ring.getSample (0, 0), 24.0f / 512.0f);
    EXPECT_FLOAT_EQ (ring.getSample (0, 1000), 0.0f);
    EXPECT_FLOAT_EQ (ring.getSample (0, 487), 511.0f / 512.0f);
    EXPECT_FLOAT_EQ (ring.getSample (0, 488), 0.0f);
    EXPECT_FALSE (ring.hasBeenCleared());
}

TEST (CircularRampCopy, WriteTouchesOnlyTheChannelsBothBuffersHave)
{
    GuardedRing guarded (2, 64);
    writeCircularWithRamp (guarded.ring, 10, makeSource (1, 16), 1.0f, 1.0f);

    EXPECT_EQ (guarded.ring.getSample (0, 10), 1.0f);

    // Has to run before the second write, which does reach channel 1.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (guarded.ring.getSample (1, i), untouched);

    // A source with more channels than the ring: the first two are used, nothing else is touched.
    writeCircularWithRamp (guarded.ring, 60, makeSource (4, 16), 1.0f, 1.0f);
    EXPECT_EQ (guarded.ring.getSample (1, 60), 10001.0f);
    EXPECT_TRUE (guarded.guardsIntact());
}

// A ring of length 0 has no position to reduce into, so both calls must return before any modulo
// by the length. The read must also leave the cleared block silent.
TEST (CircularRampCopy, EmptyBuffersAreIgnored)
{
    juce::AudioBuffer<float> emptyRing (2, 0), ring (2, 8), emptySource (2, 0);
    writeCircularWithRamp (emptyRing, 3, makeSource (2, 4), 1.0f, 1.0f);
    writeCircularWithRamp (ring, 3, emptySource, 1.0f, 1.0f);

    juce::AudioBuffer<float> dest (2, 4);
    dest.clear();
    readCircularWithRamp (dest, emptyRing, 0, 1.0f, 1.0f);
    EXPECT_EQ (dest.getMagnitude (0, 4), 0.0f);
}

//==============================================================================
struct RingReadCase
{
    int ringLength, readPos, blockLength;
    float startGain, endGain;
};

class CircularRampRead : public ::testing::TestWithParam<RingReadCase> {};

TEST_P (CircularRampRead, FillsTheBlockFromTheWrappedRing)
{
    const auto [ringLength, readPos, n, g0, g1] = GetParam();
    // The source pattern serves as the ring here, so each value read tells which position it came
    // from.
    const auto ring = makeSource (2, ringLength);
    juce::AudioBuffer<float> dest (2, n);
    dest.clear();

    readCircularWithRamp (dest, ring, readPos, g0, g1);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const auto expected = ring.getSample (c, (readPos + i) % ringLength) * rampGain (i, n, g0, g1);
            ASSERT_NEAR (dest.getSample (c, i), expected, 1.0e-5f * std::abs (ring.getSample (c, (readPos + i) % ringLength)));
        }
}

INSTANTIATE_TEST_SUITE_P (Cases, CircularRampRead, ::testing::Values (
    RingReadCase { 1024, 1000, 512, 1.0f, 1.0f },
    RingReadCase { 1024, 1000, 512, 0.0f, 1.0f },
    RingReadCase { 1024, 0, 1024, 1.0f, 0.5f },
    RingReadCase { 1024, 1023, 1, 0.25f, 0.25f },
    RingReadCase { 50, 30, 300, 1.0f, 0.0f }));      // longer than the ring: repeats it

// Unlike the write, the read does not wrap its start position. 1024 is the first position past the
// end, and the block keeps its old content instead of being cleared.
TEST (CircularRampCopy, ReadOutsideTheRingLeavesTheBlockAlone)
{
    const auto ring = makeSource (2, 1024);

    for (const auto readPos : { -1, 1024, INT_MIN, INT_MAX })
    {
        juce::AudioBuffer<float> dest (2, 64);
        juce::FloatVectorOperations::fill (dest.getWritePointer (0), untouched, 64);
        juce::FloatVectorOperations::fill (dest.getWritePointer (1), untouched, 64);

        readCircularWithRamp (dest, ring, readPos, 1.0f, 1.0f);

        // Minimum and maximum both equal to the fill value mean that all 64 samples are unchanged.
        EXPECT_EQ (dest.findMinMax (0, 0, 64), juce::Range<float> (untouched, untouched)) << readPos;
        EXPECT_EQ (dest.findMinMax (1, 0, 64), juce::Range<float> (untouched, untouched)) << readPos;
    }
}

// Reading from 14 in a ring of 16 gives 15 and 16, then wraps to 1 and 2. The block is not cleared
// beforehand, so the read has to replace its content and not add to it.
TEST (CircularRampCopy, ReadIntoAMonoBlockUsesChannelZero)
{
    const auto ring = makeSource (2, 16);
    juce::AudioBuffer<float> dest (1, 4);
    readCircularWithRamp (dest, ring, 14, 1.0f, 1.0f);

    EXPECT_EQ (dest.getSample (0, 0), 15.0f);
    EXPECT_EQ (dest.getSample (0, 2), 1.0f);
}

TEST (CircularRampCopy, DoesNotAllocate)
{
    juce::AudioBuffer<float> ring (2, 4096), dest (2, 512);
    const auto source = makeSource (2, 512);

    // Created after the buffers, so that their own allocations are not counted.
    AllocationCounter allocations;

    for (int block = 0; block < 20; ++block)
    {
        // The write position grows past the ring, up to 9728, and relies on the reduction inside
        // the write. The read position is reduced by the caller, as the read would otherwise do
        // nothing; from block 12 it starts at 3600 and crosses the ring's end.
        writeCircularWithRamp (ring, block * 512, source, 0.0f, 1.0f);
        readCircularWithRamp (dest, ring, (block * 300) % 4096, 1.0f, 0.0f);
    }

    EXPECT_EQ (allocations.count(), 0u);
}
