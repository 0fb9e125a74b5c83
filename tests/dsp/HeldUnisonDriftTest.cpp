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
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace HeldUnisonDriftTestFile
{
namespace
{
    constexpr int samplesPerBlock = 64, numBlocks = 12;

    /** A note held on a unison spread evenly over +-`detune` semitones, its blocks' phases moving
        on by `phasePerBlock` from `firstPhase`.
    */
    struct HeldNote
    {
        int voices;
        float detune, drift;
        juce::int64 seed;
        double increment, firstPhase, phasePerBlock;
        float position, spread;
    };

    using Touch = std::function<void (int block, std::vector<UnisonVoiceSettings>&, std::vector<UnisonVoiceState>&)>;

    /** The note's blocks, both channels of each; replayed[b] says whether block b replayed the
        block before. `touch`, when given, is called before each block.
    */
    std::vector<float> renderHeld (const HeldNote& n, const WavetableGrid* table, int blocks, std::vector<bool>& replayed,
                                   const Touch& touch = {})
    {
        OscillatorRenderState state;
        state.prepare (samplesPerBlock, n.voices);
        state.setTable (table);
        state.setRandomSeed (n.seed);

        std::vector<UnisonVoiceSettings> voices ((size_t) n.voices);
        const auto centre = (float) (n.voices - 1) / 2.0f;

        for (int j = 0; j < n.voices; ++j)
        {
            const auto offset = n.voices > 1 ? ((float) j - centre) / centre : 0.0f;
            voices[(size_t) j] = { std::exp2 (offset * n.detune / 12.0f), offset, 1.0f, 0.0f };
        }

        std::vector<UnisonVoiceState> states ((size_t) n.voices);
        OscillatorBlockParams p;
        p.unisonCount = n.voices;
        p.increment = n.increment;
        p.baseIncrement = (float) n.increment;
        p.voiceSettings = voices.data();
        p.overtoneLevel = 1.0f;
        p.position = n.position;
        p.spread = n.spread;
        p.drift = n.drift;
        p.replacesOutput = true;

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (2, samplesPerBlock);
        replayed.assign ((size_t) blocks, false);

        for (int b = 0; b < blocks; ++b)
        {
            if (touch)
                touch (b, voices, states);

            p.ownerPhase = p.masterStart = n.firstPhase + n.phasePerBlock * b;
            state.render (block, 0, samplesPerBlock, p, states.data(), n.voices, b == 0);
            replayed[(size_t) b] = state.replayedLastBlock();

            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + samplesPerBlock);
        }

        return rendered;
    }

    /** Renders with the caches on and off (render fills in which blocks replayed): the samples
        must be the same, bit for bit, and of the first `blocksCounted` blocks at least all but
        three replay with the caches, none without.
    */
    void expectReplaysAsThePlainRender (const std::function<std::vector<float> (std::vector<bool>&)>& render, int blocksCounted,
                                        const std::string& name)
    {
        std::vector<bool> replayedWithCaches, replayedWithout;
        auto* replayed = &replayedWithCaches;
        const auto [cached, plain] = renderWithAndWithoutCaches ([&]
        {
            auto rendered = render (*replayed);
            replayed = &replayedWithout;
            return rendered;
        });

        const auto countReplayed = [blocksCounted] (const std::vector<bool>& r)
        {
            return std::count (r.begin(), r.begin() + std::min (blocksCounted, (int) r.size()), true);
        };

        expectPlaysAsThePlainRender (cached, plain, name);
        EXPECT_GE (countReplayed (replayedWithCaches), blocksCounted - 3) << "the held blocks replay";
        EXPECT_EQ (countReplayed (replayedWithout), 0);
    }

    /** Cases over a table of the manager's (the same for every case of a suite). */
    template <typename Case>
    class WithTable : public ::testing::TestWithParam<Case>
    {
    protected:
        static void SetUpTestSuite()     { manager = managerWithTables ({ 2 }); }
        static void TearDownTestSuite()  { manager.reset(); }

        static const WavetableGrid* table()  { return manager->getAlgorithmicTable (2); }

        static inline std::shared_ptr<WavetableManager> manager;
    };
}

//==============================================================================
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

    using HeldUnisonDrift = WithTable<DriftCase>;
}

TEST_P (HeldUnisonDrift, ReplayedBlocksDriftAsThePlainRenderDoes)
{
    const auto& c = GetParam();
    ASSERT_NE (table(), nullptr);

    const HeldNote note { c.voices, 0.2f, c.drift, c.seed, 4.9, 100.0, 29.0, 0.35f, 0.6f };
    expectReplaysAsThePlainRender ([&] (std::vector<bool>& replayed) { return renderHeld (note, table(), numBlocks, replayed); },
                                   numBlocks, c.name);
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

//==============================================================================
// A held unison whose voices are touched between two replayed blocks, while every other input
// holds: a voice's settings moved, or its state reset as a generator resets it. The block after
// the touch must play as the plain render plays it: a held block that misses a moved setting
// reads the kept gain, pan or step, and one that misses a reset voice replays it from no phase
// at all instead of starting it anew.
namespace
{
    struct TouchedVoices
    {
        const char* name;
        void (*touch) (std::vector<UnisonVoiceSettings>&, std::vector<UnisonVoiceState>&);
    };

    void PrintTo (const TouchedVoices& c, std::ostream* os)   { *os << c.name; }

    constexpr int touchedAtBlock = 6;

    using HeldVoicesTouched = WithTable<TouchedVoices>;
}

TEST_P (HeldVoicesTouched, TheBlockAfterTheTouchPlaysAsThePlainRenderDoes)
{
    const auto& c = GetParam();
    ASSERT_NE (table(), nullptr);

    const HeldNote note { 8, 0.15f, 0.3f, 29, 5.7, 80.0, 31.0, 0.45f, 0.5f };
    const auto touch = [&c] (int block, auto& voices, auto& states)
    {
        if (block == touchedAtBlock)
            c.touch (voices, states);
    };

    expectReplaysAsThePlainRender ([&] (std::vector<bool>& replayed) { return renderHeld (note, table(), numBlocks, replayed, touch); },
                                   touchedAtBlock, c.name);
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
