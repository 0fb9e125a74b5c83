// A held unison replays its blocks with every voice's drift walked one block on and its step worked
// out anew. Each case holds a note for a run of blocks with the caches on (replayed blocks) and off
// (every voice rendered the plain way): the samples must be the same, bit for bit. A replay that
// draws the wrong number, reads or keeps another voice's drift, rounds a step differently or leaves
// the generator elsewhere moves a voice's pitch and fails the case.

#include <gtest/gtest.h>

#include "dsp/OscillatorRenderState.h"
#include "dsp/ReadyWavetables.h"
#include "support/RenderBothWays.h"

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
