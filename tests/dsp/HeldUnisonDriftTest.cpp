// A held unison replays its blocks with every voice's drift walked one block on and its step worked
// out anew. Each case holds a note for a run of blocks with the caches on (replayed blocks) and off
// (every voice rendered the plain way): the samples must be the same, bit for bit. A replay that
// draws the wrong number, reads or keeps another voice's drift, rounds a step differently or leaves
// the generator elsewhere moves a voice's pitch and fails the case.

#include <gtest/gtest.h>

#include "dsp/OscillatorRenderState.h"
#include "dsp/ReadyWavetables.h"
#include "support/RenderBothWays.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace HeldUnisonDriftTestFile
{
namespace
{
    struct DriftCase
    {
        const char* name;
        int voices;
        float drift;
        juce::int64 seed = 11;
    };

    void PrintTo (const DriftCase& c, std::ostream* os)   { *os << c.name; }

    constexpr int samplesPerBlock = 64, numBlocks = 12;

    /** The held note's blocks, both channels of each, and how many of them replayed the block before. */
    std::vector<float> renderHeld (const DriftCase& c, const WavetableGrid* table, int& replayedBlocks)
    {
        OscillatorRenderState state;
        state.prepare (samplesPerBlock, c.voices);
        state.setTable (table);
        state.setRandomSeed (c.seed);

        std::vector<UnisonVoiceSettings> voices ((size_t) c.voices);
        const auto centre = (float) (c.voices - 1) / 2.0f;

        for (int j = 0; j < c.voices; ++j)
        {
            const auto offset = c.voices > 1 ? ((float) j - centre) / centre : 0.0f;
            voices[(size_t) j] = { std::exp2 (offset * 0.2f / 12.0f), offset, 1.0f, 0.0f };
        }

        std::vector<UnisonVoiceState> states ((size_t) c.voices);
        OscillatorBlockParams p;
        p.unisonCount = c.voices;
        p.increment = 4.9;
        p.baseIncrement = 4.9f;
        p.voiceSettings = voices.data();
        p.overtoneLevel = 1.0f;
        p.position = 0.35f;
        p.spread = 0.6f;
        p.drift = c.drift;
        p.replacesOutput = true;

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, samplesPerBlock);

        for (int b = 0; b < numBlocks; ++b)
        {
            p.ownerPhase = p.masterStart = 100.0 + 29.0 * b;
            state.render (block, 0, samplesPerBlock, p, states.data(), c.voices, b == 0);

            if (state.replayedLastBlock())
                ++replayedBlocks;

            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + samplesPerBlock);
        }

        return rendered;
    }

    class HeldUnisonDrift : public ::testing::TestWithParam<DriftCase>
    {
    protected:
        static void SetUpTestSuite()     { manager = managerWithTables ({ 2 }); }
        static void TearDownTestSuite()  { manager.reset(); }

        static inline std::shared_ptr<WavetableManager> manager;
    };
}

TEST_P (HeldUnisonDrift, ReplayedBlocksDriftAsThePlainRenderDoes)
{
    const auto& c = GetParam();
    const auto* table = manager->getAlgorithmicTable (2);
    ASSERT_NE (table, nullptr);

    int replayedWithCaches = 0, replayedWithout = 0;
    auto replayed = &replayedWithCaches;
    const auto [cached, plain] = renderWithAndWithoutCaches ([&]
    {
        auto rendered = renderHeld (c, table, *replayed);
        replayed = &replayedWithout;
        return rendered;
    });

    expectPlaysAsThePlainRender (cached, plain, c.name);
    EXPECT_GE (replayedWithCaches, numBlocks - 3) << "the held blocks replay";
    EXPECT_EQ (replayedWithout, 0);
}

INSTANTIATE_TEST_SUITE_P (EveryWalk, HeldUnisonDrift, ::testing::Values (
    DriftCase { "oneVoice",               1, 0.4f },
    DriftCase { "twoVoices",              2, 0.4f },
    DriftCase { "fiveVoices",             5, 0.4f },
    DriftCase { "eightVoices",            8, 0.4f },
    DriftCase { "nineVoices",             9, 1.0f },
    DriftCase { "twelveVoices",          12, 0.7f },
    DriftCase { "sixteenVoices",         16, 0.7f, 987654321 },
    DriftCase { "noDrift",                8, 0.0f },                   // walked, the steps kept plain
    DriftCase { "negativeDrift",          8, -0.5f },                  // walked within its bound, the steps kept plain
    DriftCase { "tinyDrift",              8, 1.0e-6f },
    DriftCase { "otherSeed",              8, 0.3f, -77 },
    DriftCase { "largeDriftSteps",        8, 2.0e7f },                 // drift steps past 2^51
    DriftCase { "stepsBeyondAnInteger",   9, 1.0e25f }),               // drift steps past a 64-bit integer
    [] (const auto& info) { return std::string (info.param.name); });
}

// A held unison whose voices are touched between two replayed blocks, while every other input
// holds: a voice's settings moved, or its state reset as a generator resets it. The block after
// the touch must play as the plain render plays it: a held block that misses a moved setting
// reads the kept gain, pan or step, and one that misses a reset voice replays it from no phase
// at all instead of starting it anew.
namespace HeldUnisonDriftTestFile
{
namespace
{
    struct TouchedVoices
    {
        const char* name;
        void (*touch) (std::vector<UnisonVoiceSettings>&, std::vector<UnisonVoiceState>&);
    };

    void PrintTo (const TouchedVoices& c, std::ostream* os)   { *os << c.name; }

    constexpr int touchedUnison = 8, touchedAtBlock = 6;

    std::vector<float> renderTouched (const TouchedVoices& c, const WavetableGrid* table, int& replayedBeforeTouch)
    {
        OscillatorRenderState state;
        state.prepare (samplesPerBlock, touchedUnison);
        state.setTable (table);
        state.setRandomSeed (29);

        std::vector<UnisonVoiceSettings> voices ((size_t) touchedUnison);

        for (int j = 0; j < touchedUnison; ++j)
        {
            const auto offset = (float) j / (float) (touchedUnison - 1) * 2.0f - 1.0f;
            voices[(size_t) j] = { std::exp2 (offset * 0.15f / 12.0f), offset, 1.0f, 0.0f };
        }

        std::vector<UnisonVoiceState> states ((size_t) touchedUnison);
        OscillatorBlockParams p;
        p.unisonCount = touchedUnison;
        p.increment = 5.7;
        p.baseIncrement = 5.7f;
        p.voiceSettings = voices.data();
        p.overtoneLevel = 1.0f;
        p.position = 0.45f;
        p.spread = 0.5f;
        p.drift = 0.3f;
        p.replacesOutput = true;

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, samplesPerBlock);

        for (int b = 0; b < numBlocks; ++b)
        {
            if (b == touchedAtBlock)
                c.touch (voices, states);

            p.ownerPhase = p.masterStart = 80.0 + 31.0 * b;
            state.render (block, 0, samplesPerBlock, p, states.data(), touchedUnison, b == 0);

            if (b < touchedAtBlock && state.replayedLastBlock())
                ++replayedBeforeTouch;

            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + samplesPerBlock);
        }

        return rendered;
    }

    class HeldVoicesTouched : public ::testing::TestWithParam<TouchedVoices>
    {
    protected:
        static void SetUpTestSuite()     { manager = managerWithTables ({ 2 }); }
        static void TearDownTestSuite()  { manager.reset(); }

        static inline std::shared_ptr<WavetableManager> manager;
    };
}

TEST_P (HeldVoicesTouched, TheBlockAfterTheTouchPlaysAsThePlainRenderDoes)
{
    const auto& c = GetParam();
    const auto* table = manager->getAlgorithmicTable (2);
    ASSERT_NE (table, nullptr);

    int replayedWithCaches = 0, replayedWithout = 0;
    auto replayed = &replayedWithCaches;
    const auto [cached, plain] = renderWithAndWithoutCaches ([&]
    {
        auto rendered = renderTouched (c, table, *replayed);
        replayed = &replayedWithout;
        return rendered;
    });

    expectPlaysAsThePlainRender (cached, plain, c.name);
    EXPECT_GE (replayedWithCaches, touchedAtBlock - 3) << "the held blocks before the touch replay";
    EXPECT_EQ (replayedWithout, 0);
}

INSTANTIATE_TEST_SUITE_P (EveryTouch, HeldVoicesTouched, ::testing::Values (
    TouchedVoices { "firstVoiceRatio",   [] (auto& v, auto&) { v.front().ratio *= 1.01f; } },
    TouchedVoices { "lastVoiceRatio",    [] (auto& v, auto&) { v.back().ratio *= 0.99f; } },
    TouchedVoices { "middleVoicePan",    [] (auto& v, auto&) { v[3].pan = -0.8f; } },
    TouchedVoices { "lastVoicePan",      [] (auto& v, auto&) { v.back().pan = 0.2f; } },
    TouchedVoices { "firstVoiceGain",    [] (auto& v, auto&) { v.front().gain = 0.6f; } },
    TouchedVoices { "lastVoiceGain",     [] (auto& v, auto&) { v.back().gain = 0.6f; } },
    TouchedVoices { "firstVoiceReset",   [] (auto&, auto& s) { s.front() = UnisonVoiceState {}; } },
    TouchedVoices { "middleVoiceReset",  [] (auto&, auto& s) { s[4] = UnisonVoiceState {}; } },
    TouchedVoices { "lastVoiceReset",    [] (auto&, auto& s) { s.back() = UnisonVoiceState {}; } },
    TouchedVoices { "everyVoiceReset",   [] (auto&, auto& s) { std::fill (s.begin(), s.end(), UnisonVoiceState {}); } }),
    [] (const auto& info) { return std::string (info.param.name); });
}
