#include "dsp/WrappedFrameReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// The wrapped frame's reads must be the bare frame's (CubicFrameReader, itself pinned to the
// scalar cubic) bit for bit, on every path: eight samples at a time, four at a time, one at a time.
namespace
{
    constexpr double fixedOne = 4294967296.0;

    /** A saw with a little noise on it, so that every rounding shows. */
    std::vector<float> noisySaw (int length)
    {
        std::vector<float> frame ((size_t) length);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.01f, 0.01f);

        for (int i = 0; i < length; ++i)
        {
            auto x = 0.0;

            for (int h = 1; h <= std::min (40, length / 2); ++h)
                x += std::sin (6.283185307179586 * h * i / length) / h;

            frame[(size_t) i] = (float) x + noise (random);
        }

        return frame;
    }

    std::vector<float> wrappedOf (const std::vector<float>& frame)
    {
        std::vector<float> wrapped ((size_t) WrappedFrameReader::storedLength ((int) frame.size()), -99.0f);
        WrappedFrameReader::store (frame.data(), (int) frame.size(), wrapped.data());
        return wrapped;
    }

    struct RunCase
    {
        int frameLength;
        int length;
        double startSamples;
        double stepSamples;
    };

    void expectSameRuns (const RunCase& c, bool wide)
    {
        const auto frame = noisySaw (c.frameLength);
        const auto wrapped = wrappedOf (frame);
        const CubicFrameReader bare (frame.data(), c.frameLength - 1);
        const WrappedFrameReader reader (wrapped.data(), c.frameLength - 1, wide);
        const auto start = (std::uint64_t) (c.startSamples * fixedOne);
        const auto step = (std::uint64_t) (c.stepSamples * fixedOne);
        const auto gain = 0.37f, leftWeight = 0.3f, rightWeight = 0.7f;
        const auto n = (size_t) c.length;

        std::vector<float> stored (n, -9.0f), left (n, 0.25f), right (n, -0.5f);
        auto expectedStored = stored, expectedLeft = left, expectedRight = right;

        const auto end = reader.readInto (start, step, gain, stored.data(), c.length);
        const auto mixedEnd = reader.readAddingInto (start, step, gain, leftWeight, rightWeight, left.data(), right.data(), c.length);
        const auto expectedEnd = bare.readInto (start, step, gain, expectedStored.data(), c.length);
        bare.readAddingInto (start, step, gain, leftWeight, rightWeight, expectedLeft.data(), expectedRight.data(), c.length);

        for (size_t i = 0; i < n; ++i)
        {
            ASSERT_EQ (stored[i], expectedStored[i]) << "sample " << i;
            ASSERT_EQ (left[i], expectedLeft[i]) << "sample " << i;
            ASSERT_EQ (right[i], expectedRight[i]) << "sample " << i;
        }

        for (const auto& e : { end, mixedEnd })
        {
            EXPECT_EQ (e.phase, expectedEnd.phase);
            EXPECT_EQ (e.lastWave, expectedEnd.lastWave);
            EXPECT_EQ (e.lastTwo[0], expectedEnd.lastTwo[0]);
            EXPECT_EQ (e.lastTwo[1], expectedEnd.lastTwo[1]);
        }
    }

    class WrappedFrameReaderRuns : public ::testing::TestWithParam<RunCase> {};
}

TEST_P (WrappedFrameReaderRuns, GiveTheBareFrameReadsBitForBitOnEveryPath)
{
    expectSameRuns (GetParam(), false);

    if (WrappedFrameReader::hasWideVectors())
        expectSameRuns (GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P (Runs, WrappedFrameReaderRuns, ::testing::Values (
    RunCase { 2048, 1, 100.25, 3.5 },               // one sample: the last two come from two reads
    RunCase { 2048, 3, 2046.9, 1.0 },               // shorter than any vector
    RunCase { 2048, 7, 0.0, 9.99 },                 // four, then three one at a time
    RunCase { 2048, 128, 2040.3, 7.123456789 },     // across the end of the frame
    RunCase { 2048, 1024, 17.0, 3.0 },              // whole indices: fraction 0
    RunCase { 2048, 1021, 1500.75, 1023.999 },      // steps near half the frame
    RunCase { 2048, 512, 5.5, 0.0001 },             // a crawl: the fraction wraps rarely
    RunCase { 64, 300, 62.99999, 5.3 },             // a short frame wraps again and again
    RunCase { 4, 37, 3.5, 1.25 }));                 // the shortest frame: every point wraps

TEST (WrappedFrameReader, RandomPhasesAndStepsReadAsTheBareFrame)
{
    std::mt19937_64 random (31);
    std::uniform_int_distribution<std::uint64_t> phases (0, (std::uint64_t (2048) << 32) - 1), steps (0, std::uint64_t (24) << 32);
    std::uniform_int_distribution<int> lengths (1, 300);
    const auto frame = noisySaw (2048);
    const auto wrapped = wrappedOf (frame);
    const CubicFrameReader bare (frame.data(), 2047);

    for (const auto wide : { false, true })
    {
        const WrappedFrameReader reader (wrapped.data(), 2047, wide);

        for (int run = 0; run < 200; ++run)
        {
            const auto start = phases (random), step = steps (random);
            const auto length = lengths (random);
            std::vector<float> out ((size_t) length), expected ((size_t) length);
            const auto end = reader.readInto (start, step, 1.0f, out.data(), length);
            const auto expectedEnd = bare.readInto (start, step, 1.0f, expected.data(), length);

            ASSERT_EQ (out, expected) << "run " << run;
            ASSERT_EQ (end.phase, expectedEnd.phase);
            ASSERT_EQ (end.lastTwo[0], expectedEnd.lastTwo[0]);
            ASSERT_EQ (reader.at (start), bare.at (start));
        }
    }
}

TEST (WrappedFrameReader, StoresTheFrameBetweenItsLastSampleAndItsFirstThree)
{
    const std::vector<float> frame { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f };
    const auto wrapped = wrappedOf (frame);
    EXPECT_EQ (wrapped, (std::vector<float> { 8.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 1.0f, 2.0f, 3.0f }));
}
