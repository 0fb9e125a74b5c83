#include "dsp/WrappedFrameReader.h"

#include "dsp/OscillatorBlockParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <utility>
#include <vector>

// The kept pair's reads must be those of the bare frame blended between its two levels
// (CubicFrameReader, itself pinned to the scalar cubic) bit for bit, on every path: eight samples
// at a time, four at a time, one at a time.
namespace WrappedFrameReaderTest
{
    constexpr double fixedOne = 4294967296.0;

    /** A saw of up to maxHarmonic harmonics with a little noise on it, so that every rounding shows. */
    std::vector<float> noisySaw (int length, int maxHarmonic = 40, unsigned seed = 7)
    {
        std::vector<float> frame ((size_t) length);
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-0.01f, 0.01f);

        for (int i = 0; i < length; ++i)
        {
            auto x = 0.0;

            for (int h = 1; h <= std::min (maxHarmonic, length / 2); ++h)
                x += std::sin (6.283185307179586 * h * i / length) / h;

            frame[(size_t) i] = (float) x + noise (random);
        }

        return frame;
    }

    /** A pair of levels (the upper with fewer harmonics), kept, and the frame it reads as at a
        level fraction, blended as the oscillator blends it.
    */
    struct KeptPair
    {
        KeptPair (int length, float fraction, unsigned seed = 7)
            : lower (noisySaw (length, 40, seed)), upper (noisySaw (length, 20, seed + 1)),
              wrapped ((size_t) WrappedFrameReader::storedLength (length), -99.0f), blended ((size_t) length)
        {
            WrappedFrameReader::store (lower.data(), upper.data(), length, wrapped.data());

            for (size_t i = 0; i < blended.size(); ++i)
                blended[i] = WrappedFrameReader::blendedPoint (lower[i], upper[i] - lower[i], fraction);
        }

        std::vector<float> lower, upper, wrapped, blended;
    };

    struct RunCase
    {
        int frameLength;
        int length;
        double startSamples;
        double stepSamples;
        float levelFraction;
    };

    void expectSameRuns (const RunCase& c, bool wide)
    {
        const KeptPair pair (c.frameLength, c.levelFraction);
        const CubicFrameReader bare (pair.blended.data(), c.frameLength - 1);
        const WrappedFrameReader reader (pair.wrapped.data(), c.frameLength - 1, c.levelFraction, wide);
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

using namespace WrappedFrameReaderTest;

TEST_P (WrappedFrameReaderRuns, GiveTheBareFrameReadsBitForBitOnEveryPath)
{
    expectSameRuns (GetParam(), false);

    if (WrappedFrameReader::hasWideVectors())
        expectSameRuns (GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P (Runs, WrappedFrameReaderRuns, ::testing::Values (
    WrappedFrameReaderTest::RunCase { 2048, 1, 100.25, 3.5, 0.3f },               // one sample: the last two come from two reads
    WrappedFrameReaderTest::RunCase { 2048, 3, 2046.9, 1.0, 0.7f },               // shorter than any vector
    WrappedFrameReaderTest::RunCase { 2048, 7, 0.0, 9.99, 0.0f },                 // four, then three one at a time; the lower level alone
    WrappedFrameReaderTest::RunCase { 2048, 128, 2040.3, 7.123456789, 0.51f },    // across the end of the frame
    WrappedFrameReaderTest::RunCase { 2048, 1024, 17.0, 3.0, 1.0f },              // whole indices: phase fraction 0; the upper level alone
    WrappedFrameReaderTest::RunCase { 2048, 1021, 1500.75, 1023.999, 0.123f },    // steps near half the frame
    WrappedFrameReaderTest::RunCase { 2048, 512, 5.5, 0.0001, 0.9999f },          // a crawl: the fraction wraps rarely
    WrappedFrameReaderTest::RunCase { 64, 300, 62.99999, 5.3, 0.25f },            // a short frame wraps again and again
    WrappedFrameReaderTest::RunCase { 4, 37, 3.5, 1.25, 0.6f }));                 // the shortest frame: every point wraps

TEST (WrappedFrameReader, RandomPhasesAndStepsReadAsTheBareFrame)
{
    std::mt19937_64 random (31);
    std::uniform_int_distribution<std::uint64_t> phases (0, (std::uint64_t (2048) << 32) - 1), steps (0, std::uint64_t (24) << 32);
    std::uniform_int_distribution<int> lengths (1, 300);
    const KeptPair pair (2048, 0.37f);
    const CubicFrameReader bare (pair.blended.data(), 2047);

    for (const auto wide : { false, true })
    {
        const WrappedFrameReader reader (pair.wrapped.data(), 2047, 0.37f, wide);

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

// The unison voices of a held note are read in one call: each run must add what the bare frame
// at its own level fraction adds, in the runs' order, and leave the same end behind, whether the
// block is whole groups of eight samples (runs share their set-up) or not, from frames of the
// tables' own length (whose points' mask is known) or any other. Written over outputs that hold
// anything (NaNs here), the runs give what they add to zeros.
TEST (WrappedFrameReader, RunsReadInOneCallAddAsTheBareFramesOneByOne)
{
    struct EachRun
    {
        double startSamples, stepSamples;
        float levelFraction, gain, leftWeight;
    };

    constexpr EachRun eachRun[] = {
        { 1500.75, 1023.999, 0.123f, 2.5f, 0.0f },       // steps near half the frame, all right: -0 on the left
        { 2046.9, 7.123456789, 0.0f, 1.0f, 0.5f },       // across the end of the frame; the lower level alone
        { 17.0, 3.0, 1.0f, -0.25f, 1.0f },               // whole indices; the upper level alone, all left
        { 100.25, 3.5, 0.3f, 0.37f, 0.3f },
        { 5.5, 0.0001, 0.9999f, 0.5f, 0.75f },           // a crawl
        { 4294967295.75, 5.25, 0.6f, 0.8f, 0.4f } };     // far above the frame's indices, the phase's word overflowing

    for (const auto frameLength : { 2048, 64 })
    {
        for (const auto replacing : { false, true })
        {
            const KeptPair onePair (frameLength, 0.0f), otherPair (frameLength, 0.0f, 11);

            // The first run alone too: a -0 it writes shows only where nothing is added after it.
            // A pair alone and a pair with one run after it (written over, the first pair is all
            // there is, or one run is added after it), and blocks of two groups and of one.
            for (const auto [length, numRuns] : { std::pair (1, 5), std::pair (3, 5), std::pair (8, 5), std::pair (13, 5),
                                                  std::pair (64, 5), std::pair (67, 5), std::pair (512, 5), std::pair (64, 1), std::pair (13, 1),
                                                  std::pair (8, 6), std::pair (64, 6), std::pair (13, 6), std::pair (64, 2), std::pair (64, 3),
                                                  std::pair (16, 3), std::pair (8, 1) })
            {
                SCOPED_TRACE (length);
                SCOPED_TRACE (numRuns);
                SCOPED_TRACE (replacing ? "written over" : "added");
                SCOPED_TRACE (frameLength);
                const auto n = (size_t) length;
                const auto held = std::numeric_limits<float>::quiet_NaN();
                std::vector<float> left (n, replacing ? held : 0.25f), right (n, replacing ? held : -0.5f);
                std::vector<float> expectedLeft (n, replacing ? 0.0f : 0.25f), expectedRight (n, replacing ? 0.0f : -0.5f);
                std::vector<WrappedFrameReader::AddingRun> runs;
                std::vector<CubicFrameReader::RunEnd> expectedEnds;
                std::vector<std::vector<float>> blendedFrames;

                for (const auto& r : std::span (eachRun, (size_t) numRuns))
                {
                    const auto& pair = runs.size() % 2 == 0 ? onePair : otherPair;
                    const auto start = (std::uint64_t) (r.startSamples * fixedOne), step = (std::uint64_t) (r.stepSamples * fixedOne);
                    runs.push_back ({ pair.wrapped.data(), r.levelFraction, start, step, r.gain, r.leftWeight, 1.0f - r.leftWeight, {} });

                    auto& blended = blendedFrames.emplace_back (pair.lower.size());

                    for (size_t i = 0; i < blended.size(); ++i)
                        blended[i] = WrappedFrameReader::blendedPoint (pair.lower[i], pair.upper[i] - pair.lower[i], r.levelFraction);

                    const CubicFrameReader bare (blended.data(), frameLength - 1);
                    expectedEnds.push_back (bare.readAddingInto (start, step, r.gain, r.leftWeight, 1.0f - r.leftWeight,
                                                                 expectedLeft.data(), expectedRight.data(), length));
                }

                // The same runs again, each leaving its end in its voice instead: the same samples,
                // and each voice keeps what the run ended with (the last but one sample of a run of
                // one being the voice's last before it).
                auto voiceRuns = runs;
                auto voiceLeft = left, voiceRight = right;
                std::vector<UnisonVoiceState> voices (runs.size());

                for (size_t k = 0; k < voices.size(); ++k)
                {
                    voices[k].driftValue = 0.125f * (float) k;
                    voices[k].masterPosition = 3.0 + (double) k;
                    voices[k].previousOutputs[0] = -7.0f;
                    voices[k].previousOutputs[1] = 9.0f + (float) k;
                }

                const auto voicesBefore = voices;

                WrappedFrameReader::readAddingIntoEach (runs.data(), (int) runs.size(), frameLength - 1, left.data(), right.data(), length, replacing);
                WrappedFrameReader::readAddingIntoEach (voiceRuns.data(), (int) voiceRuns.size(), frameLength - 1, voiceLeft.data(),
                                                        voiceRight.data(), length, replacing, voices.data());

                for (size_t i = 0; i < n; ++i)
                {
                    ASSERT_EQ (std::memcmp (&left[i], &expectedLeft[i], sizeof (float)), 0) << "sample " << i << ": " << left[i] << ", " << expectedLeft[i];
                    ASSERT_EQ (std::memcmp (&right[i], &expectedRight[i], sizeof (float)), 0) << "sample " << i << ": " << right[i] << ", " << expectedRight[i];
                    ASSERT_EQ (std::memcmp (&voiceLeft[i], &expectedLeft[i], sizeof (float)), 0) << "sample " << i << ", ends in the voices";
                    ASSERT_EQ (std::memcmp (&voiceRight[i], &expectedRight[i], sizeof (float)), 0) << "sample " << i << ", ends in the voices";
                }

                for (size_t k = 0; k < runs.size(); ++k)
                {
                    const auto& e = runs[k].end;
                    EXPECT_EQ (e.phase, expectedEnds[k].phase) << "run " << k;
                    EXPECT_EQ (e.lastWave, expectedEnds[k].lastWave) << "run " << k;
                    EXPECT_EQ (e.lastTwo[0], expectedEnds[k].lastTwo[0]) << "run " << k;
                    EXPECT_EQ (e.lastTwo[1], expectedEnds[k].lastTwo[1]) << "run " << k;

                    const auto& v = voices[k];
                    const auto& was = voicesBefore[k];
                    EXPECT_EQ (v.phase, expectedEnds[k].phase) << "voice " << k;
                    EXPECT_EQ (v.lastOutput, expectedEnds[k].lastWave) << "voice " << k;
                    EXPECT_EQ (v.previousOutputs[0], length >= 2 ? expectedEnds[k].lastTwo[0] : was.previousOutputs[1]) << "voice " << k;
                    EXPECT_EQ (v.previousOutputs[1], expectedEnds[k].lastTwo[1]) << "voice " << k;
                    EXPECT_EQ (v.driftValue, was.driftValue) << "voice " << k << ": only the run's end is left in it";
                    EXPECT_EQ (v.masterPosition, was.masterPosition) << "voice " << k << ": only the run's end is left in it";
                }
            }
        }
    }
}

TEST (WrappedFrameReader, StoresThePairBetweenItsLastSampleAndItsFirstThreeWithTheDifferences)
{
    const std::vector<float> lower { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f };
    const std::vector<float> upper { 1.5f, 2.0f, 2.0f, 4.0f, 5.0f, 6.0f, 7.0f, 9.0f };
    std::vector<float> wrapped ((size_t) WrappedFrameReader::storedLength (8), -99.0f);
    WrappedFrameReader::store (lower.data(), upper.data(), 8, wrapped.data());

    EXPECT_EQ (wrapped, (std::vector<float> { 8.0f, 1.0f,  1.0f, 0.5f,  2.0f, 0.0f,  3.0f, -1.0f,  4.0f, 0.0f,  5.0f, 0.0f,
                                              6.0f, 0.0f,  7.0f, 0.0f,  8.0f, 1.0f,  1.0f, 0.5f,  2.0f, 0.0f,  3.0f, -1.0f }));
}
