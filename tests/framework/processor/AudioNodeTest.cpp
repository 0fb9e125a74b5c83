#include "framework/processor/AudioNode.h"
#include "core/dsp/RenderCaches.h"
#include "framework/state/MySharedData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** A strip at a shared processing rate of 48 kHz. */
    class AudioNodeTest : public ::testing::Test
    {
    protected:
        AudioNodeTest()
        {
            shared->setProcessingSpec (48000.0, 512);
            node.prepare (48000.0);
        }

        ~AudioNodeTest() override
        {
            shared->setProcessingSpec (0.0, 0);
        }

        /** Runs a constant 1.0 through the strip and returns the processed buffer. */
        juce::AudioBuffer<float> runOnes (int channels, int samples)
        {
            juce::AudioBuffer<float> buffer (channels, samples);

            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, samples);

            node.process (buffer);
            return buffer;
        }

        std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
        AudioNode node { "test" };
    };
}

TEST_F (AudioNodeTest, PanLawKeepsFullLevelUpToTheCentre)
{
    struct Case { float panPercent, left, right; };

    for (const auto& c : { Case { 0.0f, 1.0f, 1.0f }, Case { -100.0f, 1.0f, 0.0f },
                           Case { 100.0f, 0.0f, 1.0f }, Case { -50.0f, 1.0f, 0.5f } })
    {
        node.pan.setPlainValue (c.panPercent);
        const auto out = runOnes (2, 4800);   // 100 ms: the slew has settled

        EXPECT_NEAR (out.getSample (0, 4799), c.left, 1e-5) << "pan " << c.panPercent;
        EXPECT_NEAR (out.getSample (1, 4799), c.right, 1e-5) << "pan " << c.panPercent;
    }
}

TEST_F (AudioNodeTest, VolumeRangeEndsGiveTheirGains)
{
    struct Case { float dB, gain; };

    for (const auto& c : { Case { -80.0f, 1.0e-4f }, Case { 6.0f, 1.99526f }, Case { 0.0f, 1.0f } })
    {
        node.volume.setPlainValue (c.dB);
        const auto out = runOnes (2, 9600);

        EXPECT_NEAR (out.getSample (0, 9599), c.gain, c.gain * 1e-4f) << c.dB << " dB";
        EXPECT_NEAR (out.getSample (1, 9599), c.gain, c.gain * 1e-4f) << c.dB << " dB";
    }
}

TEST_F (AudioNodeTest, VolumeCentreOfTheControlIsMinus12dB)
{
    node.volume.setNormalisedValue (0.5f, false, 0.0f);
    EXPECT_NEAR (node.volume.getPlainValue(), -12.0f, 1e-3f);
}

TEST_F (AudioNodeTest, MuteRampsLinearlyToSilenceIn20ms)
{
    node.mute.setPlainValue (1.0f);
    const auto out = runOnes (2, 2000);

    for (int i = 0; i < 960; ++i)
        ASSERT_NEAR (out.getSample (0, i), 1.0f - (float) (i + 1) / 960.0f, 1e-4f) << i;

    for (int i = 960; i < 2000; ++i)
        ASSERT_EQ (out.getSample (1, i), 0.0f) << i;
}

TEST_F (AudioNodeTest, SoloDoesNotChangeTheSignal)
{
    node.solo.setPlainValue (1.0f);
    const auto out = runOnes (2, 1000);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (out.getSample (0, i), 1.0f);
}

TEST_F (AudioNodeTest, OnlyTheFirstTwoChannelsAreProcessed)
{
    node.volume.setPlainValue (-80.0f);

    const auto mono = runOnes (1, 4800);
    EXPECT_LT (mono.getSample (0, 4799), 1.0e-3f);

    const auto quad = runOnes (4, 4800);

    for (int c = 2; c < 4; ++c)
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ (quad.getSample (c, i), 1.0f);
}

TEST_F (AudioNodeTest, BlocksLongerThanTheCurveAreProcessedWhole)
{
    node.mute.setPlainValue (1.0f);
    const auto out = runOnes (2, 20000);

    EXPECT_NEAR (out.getSample (0, 479), 0.5f, 1e-4f);
    EXPECT_EQ (out.getSample (0, 8192 + 100), 0.0f);
    EXPECT_EQ (out.getSample (1, 19999), 0.0f);
}

TEST_F (AudioNodeTest, PeakOfBothChannelsIsTheirMean)
{
    EXPECT_EQ (node.getPeak (-1), 0.0f);   // switches the meters on

    juce::AudioBuffer<float> buffer (2, 512);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 512);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), -1.0f, 512);
    node.process (buffer);

    EXPECT_FLOAT_EQ (node.getPeak (0), 0.5f);
    EXPECT_FLOAT_EQ (node.getPeak (1), 1.0f);
    EXPECT_FLOAT_EQ (node.getPeak (-1), 0.75f);
    EXPECT_EQ (node.getPeak (2), 0.0f);
    EXPECT_GT (node.getRms (1), 0.0f);
}

// The level window is 100 ms at the shared rate, also for a strip whose meters were first asked
// for long after its rate was set (a strip without meters leaves its windows alone).
TEST_F (AudioNodeTest, MetersAskedForLateHoldAPeakForATenthOfASecondAtTheRate)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        shared->setProcessingSpec (rate, 512);
        AudioNode late { "late" };
        late.prepare (rate);

        auto run = [&late] (float last, int samples)
        {
            juce::AudioBuffer<float> buffer (2, samples);
            buffer.clear();
            buffer.setSample (0, samples - 1, last);
            buffer.setSample (1, samples - 1, last);
            late.process (buffer);
        };

        for (int i = 0; i < 20; ++i)
            run (0.0f, 480);

        late.getPeak (-1);      // switches the meters on
        run (1.0f, 480);

        const auto window = (int) (rate / 10.0);
        run (0.0f, window - 100);
        EXPECT_FLOAT_EQ (late.getPeak (0), 1.0f) << rate;

        run (0.0f, 200);
        EXPECT_EQ (late.getPeak (0), 0.0f) << rate;
    }
}

TEST_F (AudioNodeTest, MeterQueuesTakeOneSampleEvery2ms)
{
    EXPECT_EQ (node.getQueueInterval(), 96);

    auto left = node.getMeterQueue (0);
    auto right = node.getMeterQueue (1);
    ASSERT_NE (left, nullptr);
    EXPECT_EQ (node.getMeterQueue (0), left);

    runOnes (2, 960);

    EXPECT_EQ (left->getNumReady(), 10);
    EXPECT_EQ (right->getNumReady(), 10);
}

TEST_F (AudioNodeTest, AStripSettledAtUnityStillMetersAndFeedsItsQueues)
{
    // Settled at unity with nothing shown: the samples pass as they are.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (runOnes (2, 480).getSample (1, 479), 1.0f);

    // Meters switched on while it rests read the very next block.
    node.getPeak (-1);
    runOnes (2, 480);
    EXPECT_FLOAT_EQ (node.getPeak (0), 1.0f);
    EXPECT_FLOAT_EQ (node.getPeak (1), 1.0f);

    // So do queues asked for while another strip rests with its meters off.
    AudioNode resting { "resting" };
    resting.prepare (48000.0);
    juce::AudioBuffer<float> ones (2, 960);

    const auto runResting = [&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 960);

        resting.process (ones);
    };

    for (int i = 0; i < 10; ++i)
        runResting();

    auto left = resting.getMeterQueue (0);
    auto right = resting.getMeterQueue (1);
    ASSERT_NE (right, nullptr);

    runResting();

    EXPECT_EQ (left->getNumReady(), 10);
    EXPECT_EQ (right->getNumReady(), 10);

    // A cleared buffer counts as written once the strip has passed it, as at any other gain.
    juce::AudioBuffer<float> cleared (2, 64);
    cleared.clear();
    node.process (cleared);
    EXPECT_FALSE (cleared.hasBeenCleared());
}

TEST_F (AudioNodeTest, AStripAtRestKeepsWhetherItsBlockCountsAsCleared)
{
    // A strip settled at unity with nothing to show leaves its block as it is: a cleared block
    // stays cleared (what reads it next may skip its own clear), a written one stays written.
    node.volume.setPlainValue (0.0f);

    for (const bool caches : { true, false })
    {
        const RenderCaches::ScopedSetting setting (caches);
        runOnes (2, 4800);      // settled

        juce::AudioBuffer<float> cleared (2, 64);
        cleared.clear();
        node.process (cleared);
        EXPECT_TRUE (cleared.hasBeenCleared()) << caches;
        EXPECT_EQ (cleared.getMagnitude (0, 64), 0.0f) << caches;

        const auto written = runOnes (2, 64);
        EXPECT_FALSE (written.hasBeenCleared()) << caches;
        EXPECT_EQ (written.getSample (0, 63), 1.0f) << caches;
        EXPECT_EQ (written.getSample (1, 63), 1.0f) << caches;
    }
}

TEST_F (AudioNodeTest, PerSampleVolumeModulationDrivesTheGain)
{
    node.volume.setPlainValue (-80.0f);
    auto* vo = node.volume.getValueObject();
    vo->prepareModulationBuffers();
    vo->sampleModEnabled = true;

    constexpr int block = 480;
    juce::AudioBuffer<float> out;

    // Full upward modulation every block: the strip follows the modulated volume (+6 dB at the
    // top of its range), not its static -80 dB.
    for (int i = 0; i < 10; ++i)
    {
        vo->clearModulationBuffer (block);
        juce::FloatVectorOperations::fill (vo->modInput.get(), 1.0f, block);
        vo->applyModulation (block);
        ASSERT_TRUE (vo->modOutputValid.load());

        out = runOnes (2, block);
    }

    EXPECT_NEAR (out.getSample (0, block - 1), std::pow (10.0f, 6.0f / 20.0f), 1e-3f);
    EXPECT_NEAR (out.getSample (1, block - 1), std::pow (10.0f, 6.0f / 20.0f), 1e-3f);
}

TEST_F (AudioNodeTest, VolumeModulationMovesAStripSettledAtItsStaticGain)
{
    // The strip rests at 0 dB (gain and slew at 1) when modulation of the volume arrives: the
    // first modulated block already ramps towards the modulated gain at the slew limit.
    constexpr int block = 480;
    constexpr float slewPerSample = (float) (1.0 / (0.02 * 48000.0));

    for (const auto input : { 1.0f, -1.0f, -0.25f })
    {
        AudioNode strip { "settled" };
        strip.prepare (48000.0);
        auto* vo = strip.volume.getValueObject();
        vo->prepareModulationBuffers();

        juce::AudioBuffer<float> buffer (2, block);

        const auto run = [&]
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, block);

            strip.process (buffer);
        };

        for (int i = 0; i < 4; ++i)
            run();

        ASSERT_EQ (buffer.getSample (0, block - 1), 1.0f);

        vo->clearModulationBuffer (block);
        juce::FloatVectorOperations::fill (vo->modInput.get(), input, block);
        vo->applyModulation (block);
        ASSERT_TRUE (vo->modOutputValid.load());
        const auto target = std::pow (10.0f, vo->modOutput[0] / 20.0f);
        ASSERT_GT (std::abs (target - 1.0f), 0.1f) << input;

        run();

        for (int c = 0; c < 2; ++c)
            for (const auto i : { 0, block / 2, block - 1 })
                EXPECT_NEAR (buffer.getSample (c, i), 1.0f + juce::jlimit (-slewPerSample * (float) (i + 1), slewPerSample * (float) (i + 1),
                                                                            target - 1.0f), 1.0e-4f)
                    << "input " << input << ", channel " << c << ", sample " << i;
    }
}
