/*
 * Renders an LfoWave in fixed blocks and checks the samples it leaves in its channels: their
 * period and swing, the fade that follows a reset, and that moving settings while processing
 * allocates nothing. The wave is given its level and rate before it is prepared, and each process
 * call is read back through getChannel before the next one. Measurements of the waveform start
 * after the fade length, so the opening transition does not count.
 */
#include "dsp/LfoWave.h"

#include "support/AllocationCounter.h"
#include "support/AudioThread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace LfoWaveTestFile
{
namespace
{
    constexpr double waveSampleRate = 48000.0;
    constexpr int block = 480;
    constexpr int fadeLength = 2400;        // 50 ms at 48 kHz

    /** A wave prepared at 48 kHz in blocks of 480, at a rate and level. */
    void prepare (LfoWave& wave, double hz, float level)
    {
        wave.setLevel (level);
        wave.setRate (hz);
        wave.prepare ({ waveSampleRate, (juce::uint32) block, 2 });
    }

    /** n samples of a channel, processed in blocks of 480. */
    std::vector<float> processChannel (LfoWave& wave, int n, int channel = 0)
    {
        std::vector<float> all;

        // Only whole blocks are processed, so an n that is not a multiple of 480 returns more than
        // n samples: 500 would give 960.
        for (int done = 0; done < n; done += block)
        {
            wave.process (block);
            all.insert (all.end(), wave.getChannel (channel), wave.getChannel (channel) + block);
        }

        return all;
    }
}

TEST (LfoWave, CrossesZeroOncePerCycleOfItsRateAndSwingsToItsLevelOnBothChannels)
{
    // The cycle is the sample rate over the rate: 48000 / 4 Hz = 12000 samples.
    const struct { double hz; float level; int cycle; } cases[] = { { 4.0, 0.5f, 12000 }, { 2.0, 1.0f, 24000 }, { 10.0, 0.25f, 4800 } };

    for (const auto& c : cases)
    {
        LfoWave wave;
        prepare (wave, c.hz, c.level);
        const auto left = processChannel (wave, 96000, 0);
        // The channels hold the latest block only, so this compares the last 480 samples.
        ASSERT_EQ (std::memcmp (wave.getChannel (0), wave.getChannel (1), block * sizeof (float)), 0);

        std::vector<int> crossings;

        for (size_t i = fadeLength; i < left.size(); ++i)
            if (left[i - 1] < 0.0f && left[i] >= 0.0f)
                crossings.push_back ((int) i);

        // At 2 Hz the 93600 samples left after the fade span 3.9 cycles, enough for three upward
        // crossings.
        ASSERT_GE (crossings.size(), 3u) << c.hz;

        for (size_t i = 1; i < crossings.size(); ++i)
            EXPECT_NEAR (crossings[i] - crossings[i - 1], c.cycle, 1) << c.hz;

        const auto range = juce::FloatVectorOperations::findMinAndMax (left.data() + fadeLength, (int) left.size() - fadeLength);
        EXPECT_NEAR (range.getEnd(), c.level, 2.0e-3f) << c.hz;
        EXPECT_NEAR (range.getStart(), -c.level, 2.0e-3f) << c.hz;
    }
}

TEST (LfoWave, AfterAResetItFadesOverFiftyMillisecondsFromItsLastOutputToTheRestartedWave)
{
    LfoWave played, fresh;
    prepare (played, 3.0, 1.0f);
    prepare (fresh, 3.0, 1.0f);

    processChannel (played, 10 * block);
    const std::vector<float> before (played.getChannel (0), played.getChannel (0) + block);
    ASSERT_GT (std::abs (before[0]), 0.1f);

    played.reset();
    const auto afterReset = processChannel (played, 20 * block);
    // This wave has not processed anything yet, so its blocks show the wave from its start.
    const auto restarted = processChannel (fresh, 20 * block);

    // The first sample is still the last output; from 50 ms on, the wave is where a newly
    // prepared one is.
    EXPECT_EQ (afterReset[0], before[0]);
    EXPECT_NE (afterReset[0], restarted[0]);

    // Equality is exact, so no trace of the fade may remain from sample 2400, the start of the
    // sixth block.
    for (size_t i = fadeLength; i < afterReset.size(); ++i)
        ASSERT_EQ (afterReset[i], restarted[i]) << i;
}

TEST (LfoWave, NeverAllocatesWhileItsSettingsMoveAndItProcesses)
{
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    LfoWave wave;
    prepare (wave, 2.0, 0.8f);
    int i = 0;

    const auto allocations = allocationsOnAudioThread ([&]
    {
        for (int k = 0; k < 200; ++k, ++i)
        {
            wave.setRate (1.0 + (i % 7));
            wave.setLevel (0.5f + 0.05f * (float) (i % 5));
            wave.setPhaseOffset ((float) (i % 90));
            wave.setSyncRatio (i % 3 == 0 ? 2.0f : 1.0f);
            wave.setToneDepth ((float) (i % 100));
            // Lengths vary but stay within 1 to 480, the prepared maximum: i = 12 gives 445, i =
            // 13 gives 2.
            wave.process (1 + (i * 37) % block);
        }
    });

    EXPECT_EQ (allocations, 0u);
}

} // namespace LfoWaveTestFile
