#include <gtest/gtest.h>

#include "dsp/ReadyWavetables.h"
#include "dsp/WaveGenerator.h"

#include <cmath>
#include <tuple>
#include <vector>

// The unison voices of an oscillator keep the pair of level frames they read from block to block
// while the position and their band-limit levels hold, and held voices are read together.
// Whatever moves between blocks (position, pitch, unison count, wave, spread, the voices' detune
// and gain), and whether all voices or only some are held (a level curve keeps every voice but
// the first on the general path; drift moves every step), the samples must be those of the direct
// corner reads, which keep nothing: the per-sample position path.
namespace
{
    struct BlockSetting
    {
        float position;
        double increment;
        int unison;
        int waveType = 2;
        float spread = 0.7f;
        float detune = 1.0f;        // scales the voices' distance apart
        float gain = 1.0f;          // every voice's gain
    };

    enum class Extra { none, levelCurve, drift };

    std::vector<float> renderBlocks (bool perSamplePositions, const std::vector<BlockSetting>& blocks, float pitchRatio, int blockSize,
                                     Extra extra, float semitonesApart = 0.15f, int preparedVoices = 8)
    {
        WaveGenerator generator;
        generator.prepare (blockSize, preparedVoices);
        generator.setWaveType (2);
        generator.setRandomSeed (11);

        std::vector<UnisonVoiceSettings> voices (8);
        std::vector<float> positions ((size_t) blockSize), levels ((size_t) blockSize, 0.8f), rendered;
        juce::AudioBuffer<float> block (2, blockSize);
        auto ownerPhase = 0.0;

        for (const auto& b : blocks)
        {
            for (int j = 0; j < 8; ++j)
                voices[(size_t) j] = { std::exp2 ((j - 3.5f) * semitonesApart * b.detune / 12.0f), (j - 3.5f) / 3.5f, b.gain, 0.0f };

            generator.setWaveType (b.waveType);
            OscillatorBlockParams params;
            params.unisonCount = b.unison;
            params.increment = b.increment;
            params.baseIncrement = (float) b.increment;
            params.pitchRatio = pitchRatio;
            params.voiceSettings = voices.data();
            params.overtoneLevel = 1.0f;
            params.spread = b.spread;
            params.position = b.position;
            std::fill (positions.begin(), positions.end(), b.position);
            params.positionMod = perSamplePositions ? positions.data() : nullptr;
            params.levelMod = extra == Extra::levelCurve ? levels.data() : nullptr;
            params.drift = extra == Extra::drift ? 0.6f : 0.0f;
            params.ownerPhase = ownerPhase;
            params.masterStart = ownerPhase;

            block.clear();
            generator.renderUnisonBlock (block, params);
            ownerPhase = std::fmod (ownerPhase + blockSize * b.increment, 2048.0);

            for (int ch = 0; ch < 2; ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
        }

        return rendered;
    }

    class OscillatorFrameKeeping : public ::testing::TestWithParam<std::tuple<float, Extra>> {};
}

TEST_P (OscillatorFrameKeeping, BlocksReadWhatTheDirectCornerReadsGiveWhateverMovesBetweenThem)
{
    const auto manager = managerWithTables ({ 2, 3 });
    const std::vector<BlockSetting> blocks {
        { 0.3f, 5.0, 4 }, { 0.3f, 5.0, 4 }, { 0.7f, 5.0, 4 }, { 0.7f, 5.0, 4 }, { 0.7f, 9.5, 4 },
        { 0.7f, 9.5, 4 }, { 0.3f, 9.5, 8 }, { 0.3f, 9.5, 8 }, { 0.3f, 2.2, 2 }, { 0.31f, 2.2, 2 },
        { 0.31f, 2.2, 2, 3 }, { 0.31f, 2.2, 2, 3 }, { 0.31f, 2.2, 2, 3 }, { 0.31f, 2.2, 2 }, { 0.31f, 2.2, 2 },
        { 0.5f, 3.3, 8 }, { 0.5f, 3.3, 8 }, { 0.5f, 3.3, 8 }, { 0.5f, 3.3, 8 }, { 0.5f, 3.3, 8 }, { 0.5f, 3.3, 8 },
        { 0.5f, 3.3, 6 }, { 0.5f, 3.3, 6 }, { 0.5f, 3.3, 6 }, { 0.5f, 3.3, 6 }, { 0.5f, 3.3, 6 },
        // Blocks in which every voice is held, then the spread, the voices' detune, their gain or
        // the pitch moves while the pairs stay: each must be heard in the block it moves in.
        { 0.5f, 3.3, 6, 2, 0.3f }, { 0.5f, 3.3, 6, 2, 0.3f }, { 0.5f, 3.3, 6, 2, 0.3f, 1.02f }, { 0.5f, 3.3, 6, 2, 0.3f, 1.02f },
        { 0.5f, 3.3, 6, 2, 0.3f, 1.02f, 0.6f }, { 0.5f, 3.3, 6, 2, 0.3f, 1.02f, 0.6f }, { 0.5f, 3.31, 6, 2, 0.3f, 1.02f, 0.6f },
        { 0.5f, 3.31, 6, 2, 0.3f, 1.02f, 0.6f }, { 0.5f, 3.31, 6, 2, 0.3f, 1.02f, 0.6f },
    };
    const auto [pitchRatio, extra] = GetParam();

    for (const auto blockSize : { 64, 384 })
    {
        const auto kept = renderBlocks (false, blocks, pitchRatio, blockSize, extra);
        const auto direct = renderBlocks (true, blocks, pitchRatio, blockSize, extra);
        ASSERT_EQ (kept.size(), direct.size());

        for (size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ (kept[i], direct[i]) << "block size " << blockSize << ", sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (FreeAndSynced, OscillatorFrameKeeping,
                          ::testing::Combine (::testing::Values (1.0f, 1.6f),
                                              ::testing::Values (Extra::none, Extra::levelCurve, Extra::drift)));

// Voices seven semitones apart read five different pairs of levels, two voices to most, each at its
// own level fraction: more pairs than an oscillator keeps, so some voices blend their frame each
// block while the others read kept pairs, and a moved position takes the slots of pairs no voice
// reads any more. Prepared for two voices, the oscillator keeps two pairs and the taps of two.
TEST (OscillatorFrameKeepingAcrossLevels, VoicesThatShareAPairAndVoicesLeftWithoutOneReadTheDirectCornerReads)
{
    const auto manager = managerWithTables ({ 2 });
    const std::vector<BlockSetting> blocks {
        { 0.3f, 5.0, 8 }, { 0.3f, 5.0, 8 }, { 0.3f, 5.0, 8 }, { 0.3f, 5.0, 8 },
        { 0.6f, 5.0, 8 }, { 0.6f, 5.0, 8 }, { 0.6f, 5.0, 8 }, { 0.6f, 7.0, 8 }, { 0.6f, 7.0, 8 }, { 0.6f, 7.0, 8 },
    };

    for (const auto preparedVoices : { 8, 2 })
    {
        for (const auto blockSize : { 64, 384 })
        {
            const auto kept = renderBlocks (false, blocks, 1.0f, blockSize, Extra::none, 7.0f, preparedVoices);
            const auto direct = renderBlocks (true, blocks, 1.0f, blockSize, Extra::none, 7.0f, preparedVoices);
            ASSERT_EQ (kept.size(), direct.size());

            for (size_t i = 0; i < kept.size(); ++i)
                ASSERT_EQ (kept[i], direct[i]) << preparedVoices << " voices prepared, block size " << blockSize << ", sample " << i;
        }
    }
}
