// The kept pairs of level frames: a pair is found again only for exactly the frames and fraction
// it was built from (any one of them moved reads a pair built anew), new frames are built at once
// only when asked, a slot in use in this render is never given away, with the render caches off
// nothing is kept, and a pair built only as far as its runs read gives those runs the samples of
// a whole pair.

#include "core/dsp/RenderCaches.h"
#include "dsp/KeptFramePairs.h"
#include "dsp/WrappedFrameReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr int length = KeptFramePairs::frameLength;

    /** Eight distinct frames of a wave. */
    struct Frames
    {
        Frames() : data (8 * (size_t) length)
        {
            for (int f = 0; f < 8; ++f)
                for (int n = 0; n < length; ++n)
                    data[(size_t) (f * length + n)] = (float) std::sin (0.003 * (f + 1) * n + f);
        }

        const float* frame (int f) const     { return data.data() + (size_t) f * length; }

        FramePair pair (float fraction = 0.25f) const
        {
            FramePair p;
            p.lowerLevel[0] = frame (0);
            p.lowerLevel[1] = frame (1);
            p.upperLevel[0] = frame (2);
            p.upperLevel[1] = frame (3);
            p.frameFraction = fraction;
            return p;
        }

        std::vector<float> data;
    };

    /** A sample read from a kept slot at a level fraction. */
    float readAt (const KeptFramePairs& pairs, int slot, int index, float levelFraction)
    {
        return WrappedFrameReader (pairs.storage (slot), length - 1, levelFraction).at ((std::uint64_t) index << 32);
    }

    struct MovedInput
    {
        const char* name;
        void (*move) (FramePair&, const Frames&);
    };

    void PrintTo (const MovedInput& c, std::ostream* os)   { *os << c.name; }

    class KeptFramePairsInputs : public ::testing::TestWithParam<MovedInput> {};
}

TEST_P (KeptFramePairsInputs, AMovedInputReadsAPairBuiltFromIt)
{
    const Frames frames;
    KeptFramePairs pairs;
    pairs.prepare (8);

    auto original = frames.pair();
    pairs.startRender();
    const auto first = pairs.slotFor (original, length, true);
    ASSERT_GE (first, 0);

    auto moved = original;
    GetParam().move (moved, frames);
    ASSERT_FALSE (moved == original);

    pairs.startRender();
    EXPECT_EQ (pairs.builtSlotFor (moved), -1);
    const auto second = pairs.slotFor (moved, length, true);
    ASSERT_GE (second, 0);
    EXPECT_NE (second, first);

    // The new pair holds the moved frames, blended as any other read blends them.
    for (int n : { 0, 1, 700, length - 1 })
    {
        const auto lower = moved.lowerAt (n);
        const auto expected = WrappedFrameReader::blendedPoint (lower, moved.upperAt (n) - lower, 0.375f);
        EXPECT_EQ (readAt (pairs, second, n, 0.375f), expected) << n;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryInput, KeptFramePairsInputs, ::testing::Values (
    MovedInput { "lowerLevelLowerFrame", [] (FramePair& p, const Frames& f) { p.lowerLevel[0] = f.frame (4); } },
    MovedInput { "lowerLevelUpperFrame", [] (FramePair& p, const Frames& f) { p.lowerLevel[1] = f.frame (5); } },
    MovedInput { "upperLevelLowerFrame", [] (FramePair& p, const Frames& f) { p.upperLevel[0] = f.frame (6); } },
    MovedInput { "upperLevelUpperFrame", [] (FramePair& p, const Frames& f) { p.upperLevel[1] = f.frame (7); } },
    MovedInput { "frameFraction",        [] (FramePair& p, const Frames&)   { p.frameFraction = std::nextafter (p.frameFraction, 1.0f); } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (KeptFramePairs, NewFramesAreBuiltAtOnceOnlyWhenAsked)
{
    const Frames frames;
    KeptFramePairs pairs;
    pairs.prepare (8);

    pairs.startRender();
    EXPECT_EQ (pairs.slotFor (frames.pair (0.5f), length, false), -1);     // noted, not built
    EXPECT_EQ (pairs.slotFor (frames.pair (0.5f), length, false), -1);     // still the same render
    EXPECT_EQ (pairs.builtSlotFor (frames.pair (0.5f)), -1);

    pairs.startRender();
    const auto slot = pairs.slotFor (frames.pair (0.5f), length, false);     // asked again: built
    ASSERT_GE (slot, 0);
    EXPECT_EQ (pairs.builtSlotFor (frames.pair (0.5f)), slot);
    EXPECT_EQ (readAt (pairs, slot, 9, 0.0f), frames.pair (0.5f).lowerAt (9));

    pairs.startRender();
    const auto now = pairs.slotFor (frames.pair (0.75f), length, true);
    ASSERT_GE (now, 0);
    EXPECT_EQ (readAt (pairs, now, 9, 1.0f), frames.pair (0.75f).upperAt (9));
}

TEST (KeptFramePairs, ASlotInUseInThisRenderIsNeverGivenAway)
{
    const Frames frames;
    KeptFramePairs pairs;
    pairs.prepare (KeptFramePairs::maxPairs);

    pairs.startRender();
    std::vector<int> slots;
    std::vector<std::uint64_t> generations;

    for (int k = 0; k < KeptFramePairs::maxPairs; ++k)
    {
        slots.push_back (pairs.slotFor (frames.pair (0.1f * (float) k), length, true));
        ASSERT_GE (slots.back(), 0);
        generations.push_back (pairs.generationOf (slots.back()));
    }

    EXPECT_EQ (pairs.slotFor (frames.pair (0.9f), length, true), -1);       // every slot is in use

    for (int k = 0; k < KeptFramePairs::maxPairs; ++k)
        EXPECT_TRUE (pairs.holds (slots[(size_t) k], generations[(size_t) k]));

    pairs.startRender();
    const auto reused = pairs.slotFor (frames.pair (0.9f), length, true);   // a new render frees the oldest
    ASSERT_GE (reused, 0);
    EXPECT_FALSE (pairs.holds (reused, generations[(size_t) reused]));
}

TEST (KeptFramePairs, KeepsNothingWithTheRenderCachesOffOrForOtherLengths)
{
    const Frames frames;
    KeptFramePairs pairs;
    pairs.prepare (8);
    pairs.startRender();
    EXPECT_EQ (pairs.slotFor (frames.pair(), length / 2, true), -1);

    const auto slot = pairs.slotFor (frames.pair(), length, true);
    ASSERT_GE (slot, 0);

    {
        const RenderCaches::ScopedSetting off (false);
        pairs.startRender();
        EXPECT_EQ (pairs.builtSlotFor (frames.pair()), -1);
        EXPECT_EQ (pairs.slotFor (frames.pair(), length, true), -1);
    }

    pairs.forget();
    EXPECT_FALSE (pairs.holds (slot, pairs.generationOf (slot) - 1));
    EXPECT_EQ (pairs.builtSlotFor (frames.pair()), -1);
}

namespace
{
    struct RunCase
    {
        const char* name;
        double start, step;      // in frame samples
        int length;
    };

    void PrintTo (const RunCase& c, std::ostream* os)   { *os << c.name; }

    std::uint64_t toFixed (double samples)     { return (std::uint64_t) (samples * 4294967296.0); }

    /** A run read from a slot: its samples at a level fraction, gain 1. */
    std::vector<float> readRun (const KeptFramePairs& pairs, int slot, const KeptFramePairs::RunSpan& run)
    {
        std::vector<float> out ((size_t) run.numSamples);
        WrappedFrameReader (pairs.storage (slot), length - 1, 0.375f).readInto (run.phase, run.step, 1.0f, out.data(), run.numSamples);
        return out;
    }

    class KeptFramePairsRuns : public ::testing::TestWithParam<RunCase> {};
}

TEST_P (KeptFramePairsRuns, APairBuiltForARunReadsAsAWholePair)
{
    const Frames frames;
    const auto& c = GetParam();
    const KeptFramePairs::RunSpan run { toFixed (c.start), toFixed (c.step), c.length };

    KeptFramePairs whole, partial;
    whole.prepare (8);
    partial.prepare (8);
    whole.startRender();
    partial.startRender();

    const auto wholeSlot = whole.slotFor (frames.pair(), length, true);
    const auto partialSlot = partial.slotFor (frames.pair(), length, true, &run);
    ASSERT_GE (wholeSlot, 0);
    ASSERT_GE (partialSlot, 0);

    const auto expected = readRun (whole, wholeSlot, run);
    const auto got = readRun (partial, partialSlot, run);

    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (got[i], expected[i]) << "sample " << i;

    // Later runs of the same pair (the next block, another voice) build what they read.
    const KeptFramePairs::RunSpan later { run.phase + (std::uint64_t) c.length * run.step + toFixed (517.25), run.step, c.length };
    partial.startRender();
    ASSERT_EQ (partial.builtSlotFor (frames.pair()), partialSlot);
    partial.buildRun (partialSlot, later);

    const auto expectedLater = readRun (whole, wholeSlot, later);
    const auto gotLater = readRun (partial, partialSlot, later);

    for (size_t i = 0; i < expectedLater.size(); ++i)
        ASSERT_EQ (gotLater[i], expectedLater[i]) << "later sample " << i;
}

INSTANTIATE_TEST_SUITE_P (EveryReach, KeptFramePairsRuns, ::testing::Values (
    RunCase { "fromTheFirstSample",       0.0,     1.0,    64 },     // reads the last sample before it
    RunCase { "acrossTheEnd",             2030.5,  0.73,   64 },     // and the first three after it
    RunCase { "endingOnTheLastSample",    1983.0,  1.0,    64 },
    RunCase { "chunkEdges",               31.999,  32.0,   3 },
    RunCase { "aHighNote",                700.125, 11.37,  64 },
    RunCase { "longerThanTheFrame",       5.5,     40.0,   64 },
    RunCase { "oneSample",                1023.75, 2.0,    1 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (KeptFramePairs, ARunBuildsOnlyWhatItReads)
{
    const Frames frames;
    KeptFramePairs pairs;
    pairs.prepare (8);
    pairs.startRender();

    // 64 samples at 2 from sample 100 read samples 99..229: the far half of the pair stays unblended.
    const KeptFramePairs::RunSpan run { toFixed (100.0), toFixed (2.0), 64 };
    const auto slot = pairs.slotFor (frames.pair(), length, true, &run);
    ASSERT_GE (slot, 0);

    const auto pointAt = [&] (int sample) { return pairs.storage (slot)[2 * (sample + 1)]; };
    EXPECT_EQ (pointAt (150), frames.pair().lowerAt (150));
    EXPECT_EQ (pointAt (1500), 0.0f);

    pairs.buildRun (slot, { toFixed (1490.0), toFixed (1.0), 16 });
    EXPECT_EQ (pointAt (1500), frames.pair().lowerAt (1500));
}
