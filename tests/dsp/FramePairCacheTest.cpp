// The cache of level-frame pairs: a pair is found again only for exactly the frames and fraction
// it was built from (any one of them changed reads a pair built anew), new frames are built at once
// only when asked, a slot in use in this render is never given away, a run reads from the spans
// blended for it what the whole pair gives, and with the render caches off nothing is cached. The
// octaves of the unison voices' increments kept beside the pairs are those of each ask's own.

#include "core/dsp/RenderCaches.h"
#include "dsp/FramePairCache.h"
#include "dsp/WrappedFrameReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    constexpr int length = FramePairCache::frameLength;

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

    /** A sample read from a cached slot at a level fraction. */
    float readAt (FramePairCache& pairs, int slot, int index, float levelFraction)
    {
        return WrappedFrameReader (pairs.wholePair (slot), length - 1, levelFraction).at ((std::uint64_t) index << 32);
    }

    struct MovedInput
    {
        const char* name;
        void (*move) (FramePair&, const Frames&);
    };

    void PrintTo (const MovedInput& c, std::ostream* os)   { *os << c.name; }

    class FramePairCacheInputs : public ::testing::TestWithParam<MovedInput> {};
}

TEST_P (FramePairCacheInputs, AMovedInputReadsAPairBuiltFromIt)
{
    const Frames frames;
    FramePairCache pairs;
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

INSTANTIATE_TEST_SUITE_P (EveryInput, FramePairCacheInputs, ::testing::Values (
    MovedInput { "lowerLevelLowerFrame", [] (FramePair& p, const Frames& f) { p.lowerLevel[0] = f.frame (4); } },
    MovedInput { "lowerLevelUpperFrame", [] (FramePair& p, const Frames& f) { p.lowerLevel[1] = f.frame (5); } },
    MovedInput { "upperLevelLowerFrame", [] (FramePair& p, const Frames& f) { p.upperLevel[0] = f.frame (6); } },
    MovedInput { "upperLevelUpperFrame", [] (FramePair& p, const Frames& f) { p.upperLevel[1] = f.frame (7); } },
    MovedInput { "frameFraction",        [] (FramePair& p, const Frames&)   { p.frameFraction = std::nextafter (p.frameFraction, 1.0f); } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (FramePairCache, NewFramesAreBuiltAtOnceOnlyWhenAsked)
{
    const Frames frames;
    FramePairCache pairs;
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

TEST (FramePairCache, ASlotInUseInThisRenderIsNeverGivenAway)
{
    const Frames frames;
    FramePairCache pairs;
    pairs.prepare (FramePairCache::maxPairs);

    pairs.startRender();
    std::vector<int> slots;
    std::vector<std::uint64_t> generations;

    for (int k = 0; k < FramePairCache::maxPairs; ++k)
    {
        slots.push_back (pairs.slotFor (frames.pair (0.1f * (float) k), length, true));
        ASSERT_GE (slots.back(), 0);
        generations.push_back (pairs.generationOf (slots.back()));
    }

    EXPECT_EQ (pairs.slotFor (frames.pair (0.9f), length, true), -1);       // every slot is in use

    for (int k = 0; k < FramePairCache::maxPairs; ++k)
        EXPECT_TRUE (pairs.stillHas (slots[(size_t) k], generations[(size_t) k]));

    pairs.startRender();
    const auto reused = pairs.slotFor (frames.pair (0.9f), length, true);   // a new render frees the oldest
    ASSERT_GE (reused, 0);
    EXPECT_FALSE (pairs.stillHas (reused, generations[(size_t) reused]));
}

TEST (FramePairCache, KeepsNothingWithTheRenderCachesOffOrForOtherLengths)
{
    const Frames frames;
    FramePairCache pairs;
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
    EXPECT_FALSE (pairs.stillHas (slot, pairs.generationOf (slot) - 1));
    EXPECT_EQ (pairs.builtSlotFor (frames.pair()), -1);
}

namespace
{
    /** A run of samples read from a pair: 32.32 phase and step, and its length. */
    struct PairRun
    {
        const char* name;
        std::uint64_t phase, step;
        int length;
    };

    constexpr std::uint64_t samples (double count)    { return (std::uint64_t) (std::int64_t) (count * 4294967296.0); }

    /** The run's samples, and the last two it leaves behind, read from a stored pair. */
    std::vector<float> readRun (const float* pair, const PairRun& run)
    {
        std::vector<float> out ((size_t) run.length + 2);
        const auto end = WrappedFrameReader (pair, length - 1, 0.625f).readInto (run.phase, run.step, 0.5f, out.data(), run.length);
        out[(size_t) run.length] = end.lastTwo[0];
        out[(size_t) run.length + 1] = end.lastTwo[1];
        return out;
    }
}

TEST (FramePairCache, ARunReadsFromTheSpansBlendedForItWhatTheWholePairGives)
{
    const Frames frames;
    const PairRun runs[] {
        { "inside",            samples (10.5),                     samples (3.7),   64 },
        { "roundTheEnd",       samples (2040.25),                  samples (2.5),   64 },
        { "atTheStart",        samples (0.2),                      samples (1.0),   8 },
        { "oneSample",         samples (2047.9),                   samples (0.3),   1 },
        { "oneSampleAtZero",   samples (0.1),                      samples (0.3),   1 },
        { "backwards",         samples (5.5),                      ~samples (0.2) + 1, 40 },
        { "roundTheFrame",     samples (1000.0),                   samples (40.0),  64 },
        { "almostRound",       samples (100.0),                    samples (2044.0 / 511.0), 512 },
        { "farOn",             samples (1.0e6 + 0.3),              samples (7.0),   64 },
        { "pastTheTopBit",     ~std::uint64_t (0) - samples (30.0), samples (3.0),  64 },
    };

    for (const auto& run : runs)
    {
        FramePairCache whole;
        whole.prepare (1);
        whole.startRender();
        const auto wholeSlot = whole.slotFor (frames.pair (0.3f), length, true);
        ASSERT_GE (wholeSlot, 0);
        const auto expected = readRun (whole.wholePair (wholeSlot), run);

        // The one slot held other frames, blended whole, before it is given to these: a span
        // not blended for them reads the other frames.
        FramePairCache partial;
        partial.prepare (1);
        partial.startRender();
        partial.wholePair (partial.slotFor (frames.pair (0.8f), length, true));
        partial.startRender();
        const auto slot = partial.slotFor (frames.pair (0.3f), length, true);
        ASSERT_GE (slot, 0);
        const auto read = readRun (partial.pairFor (slot, run.phase, run.step, run.length), run);

        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (std::memcmp (&read[i], &expected[i], sizeof (float)), 0)
                << run.name << ": sample " << i << " is " << read[i] << ", from the whole pair " << expected[i];
    }
}

TEST (FramePairCache, SpansOfARangeWrapRoundTheFrame)
{
    constexpr auto span = FramePairCache::spanLength;

    struct Case
    {
        int first, count;
        std::uint64_t spans;
    };

    const Case cases[] {
        { 0,                 1,                  1 },
        { span - 1,          2,                  3 },
        { 3 * span,          span,               8 },
        { length - 1,        4,                  (std::uint64_t (1) << 63) | 1 },
        { length - 2 * span, 3 * span,           (std::uint64_t (3) << 62) | 1 },
        { 5,                 length - 1,         ~std::uint64_t (0) },
        { 5,                 length,             ~std::uint64_t (0) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FramePairCache::spansOf (c.first, c.count), c.spans) << c.first << " + " << c.count;
}

TEST (FramePairCache, NewFramesTakeTheSlotUsedLongestAgo)
{
    // Four pairs taken in one render, two of them used again in the next: new frames take the
    // slots of the other two, and the two used since stay.
    const Frames frames;
    FramePairCache pairs;
    pairs.prepare (4, 4);

    pairs.startRender();
    int slots[4] {};

    for (int k = 0; k < 4; ++k)
        ASSERT_GE (slots[k] = pairs.slotFor (frames.pair (0.1f * (float) (k + 1)), length, true), 0);

    std::uint64_t generations[4] {};

    for (int k = 0; k < 4; ++k)
        generations[k] = pairs.generationOf (slots[k]);

    pairs.startRender();
    pairs.markUsed (slots[2]);
    EXPECT_EQ (pairs.slotFor (frames.pair (0.1f), length, true), slots[0]);

    pairs.startRender();
    const auto first = pairs.slotFor (frames.pair (0.6f), length, true);
    const auto second = pairs.slotFor (frames.pair (0.7f), length, true);
    EXPECT_TRUE ((first == slots[1] && second == slots[3]) || (first == slots[3] && second == slots[1])) << first << ", " << second;

    for (int k : { 0, 2 })
        EXPECT_TRUE (pairs.stillHas (slots[k], generations[k])) << k;
}

TEST (FramePairCache, NewFramesTakeSlotsInTheOrderOfTheirLastUse)
{
    // Over many renders, slots found again, marked as used and taken by new frames in a drawn
    // order: new frames always take the slot used longest ago (none, when that one was used in
    // this render), as a plain list of the slots in their order of use tells.
    const Frames frames;
    FramePairCache pairs;
    constexpr int numSlots = 6;
    pairs.prepare (numSlots, numSlots);
    ASSERT_EQ (pairs.getNumSlots(), numSlots);

    constexpr int numInputs = 20;
    std::vector<int> order;                       // the slots, the one used longest ago first
    std::vector<int> inputInSlot ((size_t) numSlots, -1), lastRender ((size_t) numSlots, -1);

    for (int k = 0; k < numSlots; ++k)
        order.push_back (k);

    const auto usedNow = [&order, &lastRender] (int slot, int render)
    {
        order.erase (std::find (order.begin(), order.end(), slot));
        order.push_back (slot);
        lastRender[(size_t) slot] = render;
    };

    std::uint32_t draw = 777;

    for (int render = 0; render < 400; ++render)
    {
        pairs.startRender();

        for (int ask = 0; ask < 4; ++ask)
        {
            draw = draw * 1664525u + 1013904223u;
            const auto pick = (int) ((draw >> 8) % (numInputs + numSlots));

            if (pick >= numInputs)
            {
                const auto slot = pick - numInputs;
                pairs.markUsed (slot);
                usedNow (slot, render);
                continue;
            }

            const auto held = std::find (inputInSlot.begin(), inputInSlot.end(), pick);
            const auto found = held != inputInSlot.end() ? (int) (held - inputInSlot.begin()) : -1;
            const auto earliest = order.front();
            const auto expected = found >= 0 ? found : (lastRender[(size_t) earliest] == render ? -1 : earliest);

            ASSERT_EQ (pairs.slotFor (frames.pair (0.03f * (float) (pick + 1)), length, true), expected)
                << "input " << pick << ", render " << render;

            if (expected < 0)
                continue;

            inputInSlot[(size_t) expected] = pick;
            usedNow (expected, render);
        }
    }
}

TEST (FramePairCache, EveryPairItHoldsIsFoundAgainAsSlotsChangeHands)
{
    // Many more distinct frames than slots, asked for a few at a time over many renders, some
    // telling apart only by frames the quick look-up key does not see: whatever a slot still
    // holds is found in it, and whatever it gave away is found nowhere.
    const Frames frames;
    FramePairCache pairs;
    pairs.prepare (12, 12);

    constexpr int numInputs = 40;
    const auto inputOf = [&frames] (int k)
    {
        auto p = frames.pair (0.02f * (float) (k / 2));
        p.lowerLevel[0] = frames.frame (k % 2 == 0 ? 0 : 4);      // the key sees neither
        return p;
    };

    struct Held
    {
        int slot = -1;
        std::uint64_t generation = 0;
    };

    Held held[numInputs];
    std::uint32_t draw = 12345;

    for (int render = 0; render < 300; ++render)
    {
        pairs.startRender();

        for (int ask = 0; ask < 3; ++ask)
        {
            draw = draw * 1664525u + 1013904223u;
            const auto k = (int) ((draw >> 8) % numInputs);

            if (const auto slot = pairs.slotFor (inputOf (k), length, true); slot >= 0)
                held[k] = { slot, pairs.generationOf (slot) };
        }

        for (int k = 0; k < numInputs; ++k)
        {
            const auto stillHeld = held[k].slot >= 0 && pairs.stillHas (held[k].slot, held[k].generation);
            ASSERT_EQ (pairs.builtSlotFor (inputOf (k)), stillHeld ? held[k].slot : -1) << "input " << k << ", render " << render;
        }
    }
}

TEST (IncrementOctaves, EveryAskGivesTheOctaveOfItsOwnIncrement)
{
    // Asks in turn, as the oscillators sharing a cache make them: each must give the octave of its
    // own increment bit for bit, whatever an earlier ask left kept for the voice.
    struct Ask
    {
        int voice;
        double increment;
    };

    const auto justAbove = [] (double x) { return std::nextafter (x, 2.0 * x); };

    const Ask asks[] = {
        { 0, 2.9 }, { 1, 3.1 }, { 0, 2.9 }, { 1, 3.1 },                 // a second oscillator at one pitch
        { 0, 4.35 }, { 1, 3.1 },                                        // one voice's increment moved
        { 1, 2.9 }, { 0, 3.1 },                                         // the voices' increments swapped
        { 0, 700.0 }, { 0, justAbove (700.0) }, { 0, 700.001 },         // moved by a hair
        { 0, 0.5 }, { 0, 1.0 }, { 0, 0.0 }, { 0, -0.0 }, { 0, 0.25 },   // at or below one sample
        { 0, std::numeric_limits<double>::quiet_NaN() }, { 0, 3.0 },
        { IncrementOctaves::maxVoices - 1, 9.0 }, { IncrementOctaves::maxVoices - 1, 9.5 },
        { IncrementOctaves::maxVoices, 9.0 }, { IncrementOctaves::maxVoices, 9.5 }, { -1, 5.0 }, { -1, 6.0 },
    };

    IncrementOctaves octaves;

    for (const auto& ask : asks)
    {
        const auto expected = IncrementOctaves::octaveOf (ask.increment);
        const auto found = octaves.octaveFor (ask.voice, ask.increment);
        EXPECT_EQ (std::bit_cast<std::uint32_t> (found), std::bit_cast<std::uint32_t> (expected))
            << "voice " << ask.voice << " at " << ask.increment;
    }

    octaves.forget();
    EXPECT_EQ (octaves.octaveFor (0, 3.0), IncrementOctaves::octaveOf (3.0)) << "forgotten";
}
