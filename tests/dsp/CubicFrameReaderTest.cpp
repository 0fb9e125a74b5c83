/*
 * Checks a reader that plays a stored frame of 2048 points by cubic interpolation at a 32.32
 * fixed-point phase. A scalar reference works out each sample on its own, and the parameterised
 * test compares three block reads with it: stored, stored with an offset, and added into two
 * weighted channels. It then checks the state those runs return and the single-sample shortcut.
 * Two smaller tests pin down how a phase splits into index and fraction, and how it wraps.
 * Comparisons are exact, so the order of the float operations matters as well as the formula.
 */
#include "dsp/CubicFrameReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
    constexpr int frameLength = 2048;
    // One whole frame point in phase units: the index sits in the upper 32 bits, the fraction in
    // the lower 32.
    constexpr std::uint64_t oneSample = std::uint64_t (1) << 32;

    // The sum jumps from low to high across the frame's end, so a neighbour fetched from the wrong
    // side of the wrap changes the result clearly.
    std::vector<float> sawFrame()
    {
        std::vector<float> frame (frameLength);

        for (int i = 0; i < frameLength; ++i)
        {
            auto x = 0.0;

            for (int h = 1; h <= 40; ++h)
                x += std::sin (6.283185307179586 * h * i / frameLength) / h;

            frame[(size_t) i] = (float) x;
        }

        return frame;
    }

    /** What the reader must give: the scalar cubic at each phase, then the gain. */
    float expected (const std::vector<float>& f, std::uint64_t phase, float gain)
    {
        // Works as a wrap only because the frame length is a power of two. It also wraps negative
        // neighbours: at index 0, (0 - 1) & 2047 is 2047.
        const auto mask = frameLength - 1;
        const auto i = (int) ((phase >> 32) & (std::uint64_t) mask);
        const auto t = (float) ((phase & 0xffffffffu) >> 8) / 16777216.0f;     // the fraction's top 24 bits
        return CubicFrameReader::cubic (f[(size_t) ((i - 1) & mask)], f[(size_t) i], f[(size_t) ((i + 1) & mask)],
                                        f[(size_t) ((i + 2) & mask)], t) * gain;
    }

    // Start and step are in frame points and become 32.32 phases when multiplied by 2^32. The
    // start must be non-negative and below 2^32 to fit.
    struct RunCase
    {
        int length;
        double startSamples;
        double stepSamples;
    };

    class CubicFrameReaderRuns : public ::testing::TestWithParam<RunCase> {};
}

TEST_P (CubicFrameReaderRuns, GiveTheScalarCubicBitForBitStoredOffsetOrMixed)
{
    const auto c = GetParam();
    const auto frame = sawFrame();
    const CubicFrameReader reader (frame.data(), frameLength - 1);
    const auto start = (std::uint64_t) (c.startSamples * 4294967296.0);
    const auto step = (std::uint64_t) (c.stepSamples * 4294967296.0);
    const auto gain = 0.37f, offset = 0.185f, leftWeight = 0.3f, rightWeight = 0.7f;

    // The fills differ on purpose: -9 shows up samples never written, while 0.25 and -0.5 show
    // whether the mix adds to what is there and keeps its channels apart.
    std::vector<float> stored ((size_t) c.length, -9.0f), offsetStored ((size_t) c.length, -9.0f),
                       left ((size_t) c.length, 0.25f), right ((size_t) c.length, -0.5f);
    const auto end = reader.readInto (start, step, gain, stored.data(), c.length);
    const auto offsetEnd = reader.readInto (start, step, gain, offset, offsetStored.data(), c.length);
    const auto mixedEnd = reader.readAddingInto (start, step, gain, leftWeight, rightWeight, left.data(), right.data(), c.length);

    for (int i = 0; i < c.length; ++i)
    {
        // Unsigned multiplication wraps modulo 2^64 just as repeated adding of the step does, so
        // the reference holds even when the phase passes the top.
        const auto y = expected (frame, start + (std::uint64_t) i * step, gain);
        ASSERT_EQ (stored[(size_t) i], y) << "sample " << i;
        ASSERT_EQ (offsetStored[(size_t) i], y + offset) << "sample " << i;
        ASSERT_EQ (left[(size_t) i], 0.25f + y * leftWeight) << "sample " << i;
        ASSERT_EQ (right[(size_t) i], -0.5f + y * rightWeight) << "sample " << i;
    }

    // The returned phase is one step past the last sample, where a following run would start.
    EXPECT_EQ (end.phase, start + (std::uint64_t) c.length * step);
    EXPECT_EQ (mixedEnd.phase, end.phase);
    EXPECT_EQ (offsetEnd.phase, end.phase);
    // The last samples handed back carry the gain but not the offset; lastWave carries neither.
    EXPECT_EQ (offsetEnd.lastTwo[1], end.lastTwo[1]);
    EXPECT_EQ (end.lastTwo[1], stored.back());
    EXPECT_EQ (end.lastWave * gain, stored.back());

    // A run of one has no earlier sample, and size() - 2 would wrap round to a huge index.
    if (c.length >= 2)
        EXPECT_EQ (end.lastTwo[0], stored[stored.size() - 2]);

    // The last sample worked out on its own is the run's, to the bit.
    EXPECT_EQ (std::bit_cast<std::uint32_t> (reader.lastOfRun (start, step, gain, offset, c.length)),
               std::bit_cast<std::uint32_t> (offsetStored.back()));
}

// The second case reads at 2046.5, 2047.25 and 2048.0: its first sample uses points 2045, 2046,
// 2047 and 0, and its last lands exactly on point 0.
INSTANTIATE_TEST_SUITE_P (Lengths, CubicFrameReaderRuns,
                          ::testing::Values (RunCase { 1, 0.0, 1.0 }, RunCase { 3, 2046.5, 0.75 }, RunCase { 4, 10.25, 3.3 },
                                             RunCase { 5, 2047.9, 7.1 }, RunCase { 8, 100.0, 0.0 }, RunCase { 513, 1234.56, 12.345 },
                                             RunCase { 1024, 0.001, 1023.9 },
                                             // Slow runs (a low-frequency wave): many samples between two
                                             // frame points, across the frame's end and its start.
                                             RunCase { 512, 2040.3, 0.0427 }, RunCase { 64, 0.2, 0.0427 },
                                             RunCase { 67, 2045.999, 0.25 }, RunCase { 64, 2043.0, 1.0 },
                                             // Phases beyond the first frame's length read as within it.
                                             RunCase { 300, 3.0 * 2048.0 + 1000.5, 0.31 }, RunCase { 300, 70000.25, 0.0427 },
                                             // A phase that wraps past the top of 32.32 on its way.
                                             RunCase { 130, 4294967295.5, 0.3 }));

TEST (CubicFrameReader, TakesTheFractionsTop24BitsSoItStaysBelowOne)
{
    const struct { std::uint64_t phase; float t; } cases[] {
        { 0, 0.0f },
        { 0xff, 0.0f },                                        // below 2^-24 of a sample: dropped
        { 0x100, 1.0f / 16777216.0f },
        { 0x80000000u, 0.5f },
        { 0xffffffffu, 1.0f - 1.0f / 16777216.0f },            // rounding would give 1
        { (std::uint64_t (2047) << 32) | 0x40000080u, 0.25f }  // the index's bits play no part
    };

    for (const auto& c : cases)
        EXPECT_EQ (CubicFrameReader::fractionOf (c.phase), c.t) << std::hex << c.phase;
}

TEST (CubicFrameReader, WrapsAroundTheFrameEnd)
{
    const auto frame = sawFrame();
    const CubicFrameReader reader (frame.data(), frameLength - 1);

    // Reading at frame length + x is reading at x: the phase wraps through the mask.
    for (const auto x : { 0.0, 0.5, 2046.75, 2047.5 })
    {
        const auto phase = (std::uint64_t) (x * 4294967296.0);
        // Adding 2048 points changes only bits above the masked index. At 2047.5 and 4095.5 alike,
        // the index is 2047 and the points are 2046, 2047, 0 and 1.
        EXPECT_EQ (reader.at (phase), reader.at (phase + (std::uint64_t) frameLength * oneSample));
    }
}
